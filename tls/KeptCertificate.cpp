/*
 * Keeps the box's own self-signed certificate and key in a folder. It reuses the pair already
 * there when it loads and is good for more than kRenewedBefore; otherwise it makes a new pair and
 * replaces both files. New content goes to a ".new" sibling whose mode is forced and whose data is
 * synced, then is renamed over the old file, and finally the folder itself is synced. Descriptor
 * closes its descriptor on any exit, so a throw from these steps leaves nothing open. utcDay
 * formats the expiry day that explains a replacement.
 */
#include "KeptCertificate.h"

#include "CertificateFiles.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace precivox {

namespace {

// Owns one file descriptor; after close() it holds -1, so the destructor does not close it a
// second time.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor_; }
    // Raises nothing; whether it closed without an error.
    bool close() { return ::close(std::exchange(descriptor_, -1)) == 0; }

private:
    // Negative means there is nothing to close.
    int descriptor_;
};

TlsFileError writeError(const std::filesystem::path& file) {
    // Reads errno when the error is built, so it must be called straight after the failing call,
    // before anything else can change errno.
    return TlsFileError(file.string() + ": cannot be written (" + std::strerror(errno) + ")");
}

bool writeAll(int descriptor, const std::string& content) {
    std::size_t written = 0;
    while (written < content.size()) {
        // write may take only part of the rest. The loop resumes at the offset written so far, and
        // an interrupted call counts as zero bytes and is retried.
        const ssize_t now = ::write(descriptor, content.data() + written, content.size() - written);
        if (now < 0 && errno != EINTR)
            return false;
        written += now < 0 ? 0 : static_cast<std::size_t>(now);
    }
    return true;
}

// `content` on disk under a name beside `file`, with exactly `mode` whatever the umask;
// returns that name.
std::filesystem::path writeBeside(const std::filesystem::path& file, const std::string& content,
                                  mode_t mode) {
    // The name stays in the same folder, for example console-tls.key becomes console-tls.key.new.
    // The later rename therefore replaces the file in one step.
    std::filesystem::path written = file;
    written += ".new";
    Descriptor descriptor(
        ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode));
    // O_TRUNC drops anything left by an earlier interrupted run. fsync comes before the rename so
    // the content is on disk first, and a failing close also counts, since a write error can
    // surface only there.
    if (descriptor.get() < 0 || ::fchmod(descriptor.get(), mode) != 0 ||
        !writeAll(descriptor.get(), content) || ::fsync(descriptor.get()) != 0 ||
        !descriptor.close())
        throw writeError(written);
    return written;
}

void renameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    // POSIX rename replaces `to` in one step, so a reader sees either the old file or the new one.
    if (::rename(from.c_str(), to.c_str()) != 0)
        throw writeError(to);
}

// The renames themselves on disk.
void syncFolder(const std::filesystem::path& folder) {
    // A folder can be fsynced only through a descriptor opened on it, hence the read-only open
    // with O_DIRECTORY.
    Descriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor.get() < 0 || ::fsync(descriptor.get()) != 0)
        throw writeError(folder);
}

} // namespace

// gmtime_r uses UTC, not the local zone. The ten characters and the NUL fit the 16-byte buffer.
std::string utcDay(std::chrono::system_clock::time_point time) {
    const std::time_t at = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    gmtime_r(&at, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

KeptCertificate keepSelfSigned(const std::filesystem::path& folder, const CertificateNames& names,
                               std::chrono::system_clock::time_point now) {
    const std::filesystem::path certificateFile = folder / kKeptCertificateFile;
    const std::filesystem::path keyFile = folder / kKeptKeyFile;
    // Stays the reason when neither file exists.
    std::string madeBecause = "none was kept";
    std::error_code ignored;
    // If either file is present, loading is tried, so a lone key or certificate fails to load and
    // its error becomes the reason. A check that errors counts as absent.
    if (std::filesystem::exists(certificateFile, ignored) ||
        std::filesystem::exists(keyFile, ignored)) {
        try {
            TlsCredentials kept = loadCertificateFiles(certificateFile, keyFile, now);
            // With 40 days left the kept pair serves on; with exactly 30 days left the difference
            // is not greater than kRenewedBefore, so a new one is made.
            if (kept.notAfter - now > kRenewedBefore)
                return {std::move(kept), certificateFile, std::nullopt};
            madeBecause = "the one kept expires on " + utcDay(kept.notAfter);
        } catch (const TlsFileError& unusable) {
            // The message names the file that failed.
            madeBecause = unusable.what();
        }
    }
    const PemPair made = makeSelfSigned(names, now);
    // Both whole before either is renamed: a stop between the renames leaves a pair that
    // does not match, which the next start replaces.
    const auto newKey = writeBeside(keyFile, made.key, 0600);
    // The certificate is world-readable at 0644, while the key above stays at 0600.
    const auto newCertificate = writeBeside(certificateFile, made.certificate, 0644);
    renameOver(newKey, keyFile);
    renameOver(newCertificate, certificateFile);
    syncFolder(folder);
    // Reloads from disk rather than from `made`, so what is returned is what a later start will
    // read.
    return {loadCertificateFiles(certificateFile, keyFile, now), certificateFile, madeBecause};
}

} // namespace precivox
