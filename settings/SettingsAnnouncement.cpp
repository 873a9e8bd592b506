/*
 * Logs at start what the settings file names: the database, its host and the branch code, or that
 * the file is absent and the default host applies. Text taken from the file is turned from Latin-1
 * to UTF-8 and escaped before it reaches the log.
 */
#include "SettingsAnnouncement.h"

#include "DatabaseSettings.h"
#include "IniProfile.h"
#include "Latin1.h"
#include "Log.h"
#include "LogText.h"

#include <filesystem>

namespace precivox {

namespace {

std::string forLog(const std::string& latin1) {
    return escapedForLog(latin1ToUtf8(latin1));
}

} // namespace

void announceSettings(const SettingsFile& settingsFile) {
    const std::filesystem::path& file = settingsFile.path();
    const DatabaseSettings defaults;
    // Read before the check for absence: a file there but unreadable raises here.
    const std::string host = readProfileString(file, "ip", "local", defaults.host);
    std::error_code error;
    // With the error_code form, an error during the check also gives false, so a check that fails
    // reads as a missing file.
    if (!std::filesystem::exists(file, error)) {
        logInfo(lcSettings, "settings file not found, using the defaults (database host " +
                                defaults.host + ")");
        return;
    }
    const std::string database = readProfileString(file, "ip", "database", defaults.database);
    logInfo(lcSettings,
            "settings file found: database " + forLog(database) + " on " + forLog(host) +
                ", branch " +
                std::to_string(readProfileInteger(file, "FilialMatriz", "CodLogica", 0)));
    if (!senhaWritten(file))
        logWarning(lcSettings, kSenhaMissingWarning);
}

} // namespace precivox
