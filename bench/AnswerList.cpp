/*
 * Keeps a benchmark's answers as text lines: the key and the fields, each escaped and joined by
 * '|'. The lines can be written to a file, read back filtered by key prefix, and compared with a
 * recorded list. The comparison pairs lines by key and reports each answer as changed, new or
 * gone.
 */
#include "AnswerList.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>

namespace precivox::bench {

namespace {

// Backslashes are doubled, so an escaped control byte such as newline, written as \x0a, cannot be
// mistaken for a literal backslash followed by x0a.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte == 0x7f) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

// The key is everything before the first '|'. A line with no '|' is a key on its own, since find
// returns npos.
std::string keyOf(const std::string& line) {
    return line.substr(0, line.find('|'));
}

} // namespace

void AnswerList::add(const std::string& key, const std::vector<std::string>& fields) {
    std::string line = escaped(key);
    for (const std::string& field : fields)
        line += "|" + escaped(field);
    lines_.push_back(line);
}

void AnswerList::write(const std::string& path) const {
    std::ofstream file(path, std::ios::binary);
    for (const std::string& line : lines_)
        file << line << '\n';
    // The check happens after every line is written. A file that never opened also fails here.
    if (!file.flush())
        throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> AnswerList::read(const std::string& path, const std::string& keyPrefix) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        if (line.compare(0, keyPrefix.size(), keyPrefix) == 0)
            lines.push_back(line);
    return lines;
}

std::vector<std::string> AnswerList::differences(const std::vector<std::string>& expected) const {
    // Keys repeat when a barcode is drawn twice; its answers must then agree as well.
    std::multimap<std::string, std::string> wanted;
    for (const std::string& line : expected)
        wanted.emplace(keyOf(line), line);
    std::vector<std::string> found;
    for (const std::string& line : lines_) {
        const auto range = wanted.equal_range(keyOf(line));
        const auto same = std::find_if(range.first, range.second,
                                       [&](const auto& entry) { return entry.second == line; });
        // Example: expected holds a|1 and a|2. A run line a|2 removes its exact match. A following
        // a|3 pairs with the remaining a|1 and is reported as was/now. A further a|4, with no
        // entry left for key a, is reported as new.
        if (same != range.second) {
            wanted.erase(same);
        } else if (range.first != range.second) {
            found.push_back("was: " + range.first->second);
            found.push_back("now: " + line);
            wanted.erase(range.first);
        } else {
            found.push_back("new: " + line);
        }
    }
    for (const auto& [key, line] : wanted)
        found.push_back("gone: " + line);
    return found;
}

} // namespace precivox::bench
