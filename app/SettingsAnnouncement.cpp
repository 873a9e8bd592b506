/*
 * Writes one log line saying whether the settings file exists and, if it does, which database,
 * host and branch it names. Values are read through the profile helpers and converted from Latin-1
 * to escaped UTF-8 before logging. When the file is absent, only the built-in default host is
 * shown.
 */
#include "SettingsAnnouncement.h"

#include "DatabaseSettings.h"
#include "IniProfile.h"
#include "Latin1.h"
#include "LogText.h"

#include <filesystem>
#include <ostream>

namespace precivox {

namespace {

// Profile text is Latin-1. It is converted to UTF-8 and then escaped, so the log line carries
// every value in one encoding.
std::string forLog(const std::string& latin1) {
    return escapedForLog(latin1ToUtf8(latin1));
}

} // namespace

void announceSettings(std::ostream& log, const SettingsFile& settingsFile) {
    const std::filesystem::path& file = settingsFile.path();
    const DatabaseSettings defaults;
    // Read before the check for absence: a file there but unreadable raises here.
    const std::string host = readProfileString(file, "ip", "local", defaults.host);
    // The error_code form of exists does not throw. A status that cannot be determined returns
    // false and is logged as not found.
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        log << "settings file not found, using the defaults (database host " << defaults.host << ")"
            << std::endl;
        return;
    }
    const std::string database = readProfileString(file, "ip", "database", defaults.database);
    log << "settings file found: database " << forLog(database) << " on " << forLog(host)
        << ", branch " << readProfileInteger(file, "FilialMatriz", "CodLogica", 0) << std::endl;
}

} // namespace precivox
