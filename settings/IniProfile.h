#pragma once

#include "Errors.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace precivox {

// A settings file that is there but cannot be read (no permission, a folder in its place,
// a read error): never mistaken for a missing one, whose keys have defaults.
class SettingsUnreadable : public Error {
public:
    SettingsUnreadable(const std::filesystem::path& file, const std::string& reason);
};

// One value of an INI file, read the way the settings file has always been read:
// "[section]" headers and "key=value" lines, names matched without regard to ASCII case,
// the value trimmed of blanks and tabs and freed of one pair of matching quotes (double
// or single) around all of it, then cut to 2047 characters. The first occurrence of the
// key under a header of that name wins. A missing file, section or key gives the
// fallback; a key with an empty value gives the empty text. The file is opened and read
// anew on every call; lines that fit no rule are skipped.
std::string readProfileString(const std::filesystem::path& file, std::string_view section,
                              std::string_view key, std::string_view fallback);

struct ProfileEntry {
    std::string key; // as written, trimmed
    std::string value;
    bool cut = false; // longer than the 2047 characters kept
};

// Every key=value line of a section, read by the rules above: in the order of the file,
// each key once (its first occurrence), values trimmed, unquoted and cut alike; lines
// that begin with ';' or '#' are comments. A missing
// file gives no entry; a file that exists but cannot be read raises Error, since its
// entries are then unknown, not absent.
std::vector<ProfileEntry> readProfileSection(const std::filesystem::path& file,
                                             std::string_view section);

// The entry of the key among a section's entries, its name matched as the file's names
// are; null when it is not there.
const ProfileEntry* findProfileEntry(const std::vector<ProfileEntry>& entries,
                                     std::string_view key);

// The value as integer text (decimal with sign, "$" or "0x" hexadecimal); the fallback
// when it is missing, empty, not a complete number or beyond 32 bits.
int32_t readProfileInteger(const std::filesystem::path& file, std::string_view section,
                           std::string_view key, int32_t fallback);

} // namespace precivox
