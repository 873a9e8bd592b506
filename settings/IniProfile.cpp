#include "IniProfile.h"

#include "Errors.h"
#include "IntegerText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <system_error>
#include <unistd.h>

namespace precivox {

namespace {

constexpr size_t kValueLimit = 2047;
// Keys longer than any a section is read for are kept this far.
constexpr size_t kSectionKeyLimit = 256;

// '\r' counts as a blank so that CR LF line ends need no rule of their own.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

bool isQuote(char c) {
    return c == '"' || c == '\'';
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A section name, key or value taken one character at a time and trimmed of blanks at
// both ends. Only its first `limit` characters are kept, so no line, however long,
// grows memory; its full trimmed length and last character are still known.
class TrimmedText {
public:
    explicit TrimmedText(size_t limit) : limit_(limit) {}

    void add(char c) {
        if (isBlank(c)) {
            if (length_ == 0)
                return;
            // Blanks inside the text are kept only once a non-blank follows them.
            if (kept_.size() + pendingBlanks_.size() < limit_)
                pendingBlanks_ += c;
            pendingCount_ += 1;
            return;
        }
        kept_ += pendingBlanks_;
        if (kept_.size() < limit_)
            kept_ += c;
        length_ += pendingCount_ + 1;
        pendingBlanks_.clear();
        pendingCount_ = 0;
        last_ = c;
    }

    bool matches(std::string_view name) const {
        return length_ == name.size() &&
               std::equal(kept_.begin(), kept_.end(), name.begin(),
                          [](char a, char b) { return asciiLower(a) == asciiLower(b); });
    }

    std::string value() const {
        if (quoted())
            return kept_.substr(1, std::min<uint64_t>(length_ - 2, kValueLimit));
        return kept_.substr(0, std::min<uint64_t>(length_, kValueLimit));
    }

    bool valueCut() const { return (quoted() ? length_ - 2 : length_) > kValueLimit; }

    const std::string& kept() const { return kept_; }

    void clear() {
        kept_.clear();
        pendingBlanks_.clear();
        pendingCount_ = 0;
        length_ = 0;
        last_ = 0;
    }

private:
    bool quoted() const { return length_ >= 2 && isQuote(kept_.front()) && last_ == kept_.front(); }

    size_t limit_;
    std::string kept_;
    std::string pendingBlanks_;
    uint64_t pendingCount_ = 0;
    uint64_t length_ = 0;
    char last_ = 0;
};

// Finds the section's key=value lines while the file streams past, line by line.
class ProfileScan {
public:
    // Keys are kept up to `keyLimit` characters.
    ProfileScan(std::string_view section, size_t keyLimit)
        : section_(section), sectionName_(section.size() + 1), keyName_(keyLimit),
          // One more than the limit keeps an opening quote beside a full-length value.
          value_(kValueLimit + 1) {}

    // Returns true when `c` ends a key=value line of the section: key() and value() then
    // hold it until the next call.
    bool take(char c) {
        if (lineEnded_)
            startLine();
        if (c == '\n')
            return endLine();
        switch (part_) {
        case Part::lineStart:
            if (isBlank(c))
                break;
            if (c == '[') {
                part_ = Part::sectionName;
            } else if (!inSection_) {
                part_ = Part::rest;
            } else if (c == '=') {
                part_ = Part::value;
            } else {
                part_ = Part::keyName;
                keyName_.add(c);
            }
            break;
        case Part::sectionName:
            if (c == ']')
                part_ = Part::afterHeader;
            else
                sectionName_.add(c);
            break;
        case Part::keyName:
            if (c == '=')
                part_ = Part::value;
            else
                keyName_.add(c);
            break;
        case Part::value:
            value_.add(c);
            break;
        case Part::afterHeader:
        case Part::rest:
            break;
        }
        return false;
    }

    // A last line without a line end counts as well.
    bool endFile() { return !lineEnded_ && endLine(); }

    const TrimmedText& key() const { return keyName_; }
    const TrimmedText& value() const { return value_; }

private:
    // `rest` is a line outside the section, which cannot hold a key of it.
    enum class Part { lineStart, sectionName, afterHeader, keyName, value, rest };

    bool endLine() {
        lineEnded_ = true;
        // A header without its closing bracket still names a section.
        if (part_ == Part::sectionName || part_ == Part::afterHeader)
            inSection_ = sectionName_.matches(section_);
        return part_ == Part::value;
    }

    void startLine() {
        lineEnded_ = false;
        part_ = Part::lineStart;
        sectionName_.clear();
        keyName_.clear();
        value_.clear();
    }

    std::string_view section_;
    TrimmedText sectionName_;
    TrimmedText keyName_;
    TrimmedText value_;
    Part part_ = Part::lineStart;
    bool inSection_ = false;
    bool lineEnded_ = false;
};

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return asciiLower(x) == asciiLower(y);
           });
}

// Byte order mark that editors saving UTF-8 may put before the first header.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

class ReadOnlyFile {
public:
    // Nothing is open when the file is not there.
    explicit ReadOnlyFile(const std::filesystem::path& file) : file_(file) {
        descriptor_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor_ < 0 && errno != ENOENT && errno != ENOTDIR)
            throw SettingsUnreadable(file_, std::generic_category().message(errno));
    }
    ~ReadOnlyFile() {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool exists() const { return descriptor_ >= 0; }

    // 0 at the end of the file.
    size_t read(char* buffer, size_t size) {
        for (;;) {
            const ssize_t got = ::read(descriptor_, buffer, size);
            if (got >= 0)
                return static_cast<size_t>(got);
            if (errno != EINTR)
                throw SettingsUnreadable(file_, std::generic_category().message(errno));
        }
    }

private:
    const std::filesystem::path& file_;
    int descriptor_ = -1;
};

// Feeds the file through the scan, the byte order mark left out; calls found() for each
// key the scan completes. Returns false when the file is not there.
template <typename Found>
bool scanFile(const std::filesystem::path& file, ProfileScan& scan, Found found) {
    ReadOnlyFile settings(file);
    if (!settings.exists())
        return false;
    std::array<char, 16384> block;
    bool firstBlock = true;
    while (const size_t got = settings.read(block.data(), block.size())) {
        std::string_view text(block.data(), got);
        if (firstBlock && text.starts_with(kByteOrderMark))
            text.remove_prefix(kByteOrderMark.size());
        firstBlock = false;
        for (char c : text) {
            if (scan.take(c) && found())
                return true;
        }
    }
    if (scan.endFile())
        found();
    return true;
}

} // namespace

SettingsUnreadable::SettingsUnreadable(const std::filesystem::path& file, const std::string& reason)
    : Error("settings file " + file.string() + " cannot be read: " + reason) {}

std::string readProfileString(const std::filesystem::path& file, std::string_view section,
                              std::string_view key, std::string_view fallback) {
    ProfileScan scan(section, key.size() + 1);
    std::optional<std::string> value;
    scanFile(file, scan, [&] {
        if (scan.key().matches(key))
            value = scan.value().value();
        return value.has_value();
    });
    return value ? *value : std::string(fallback);
}

std::vector<ProfileEntry> readProfileSection(const std::filesystem::path& file,
                                             std::string_view section) {
    std::vector<ProfileEntry> entries;
    ProfileScan scan(section, kSectionKeyLimit);
    scanFile(file, scan, [&] {
        const auto& key = scan.key().kept();
        // Commented out: no other reading could ever ask for such a key.
        if (key.starts_with(';') || key.starts_with('#'))
            return false;
        const bool seen = std::any_of(entries.begin(), entries.end(),
                                      [&](const auto& entry) { return sameName(entry.key, key); });
        if (!seen)
            entries.push_back({key, scan.value().value(), scan.value().valueCut()});
        return false;
    });
    return entries;
}

const ProfileEntry* findProfileEntry(const std::vector<ProfileEntry>& entries,
                                     std::string_view key) {
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&](const ProfileEntry& e) { return sameName(e.key, key); });
    return entry == entries.end() ? nullptr : &*entry;
}

int32_t readProfileInteger(const std::filesystem::path& file, std::string_view section,
                           std::string_view key, int32_t fallback) {
    return StrToIntDef(readProfileString(file, section, key, ""), fallback);
}

} // namespace precivox
