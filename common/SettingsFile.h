#pragma once

#include <filesystem>
#include <string>

namespace precivox {

// Where the settings file is. Without the program's folder (no /proc) start-up goes on,
// and every read of the file raises the reason instead of quietly taking the defaults.
class SettingsFile {
public:
    SettingsFile(std::filesystem::path path) : path_(std::move(path)) {}
    static SettingsFile unknown(std::string reason);

    bool known() const { return unknownBecause_.empty(); }
    // Raises Error when the program's folder could not be found.
    const std::filesystem::path& path() const;
    // The path, or why there is none, for the log.
    std::string describe() const;

private:
    SettingsFile() = default;

    std::filesystem::path path_;
    std::string unknownBecause_;
};

} // namespace precivox
