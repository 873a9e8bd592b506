/*
 * Reads the console password once from [Web] Senha and turns every failure into no password. A
 * read error or a value parse rejects is logged with only the reason, never the value.
 */
#include "WebPasswordSettings.h"

#include "Errors.h"
#include "IniProfile.h"
#include "Log.h"

#include <stdexcept>

namespace precivox {

std::optional<WebPasswordHash> readWebPassword(const std::filesystem::path& settingsFile) {
    std::string text;
    try {
        text = readProfileString(settingsFile, "Web", "Senha", "");
    } catch (const Error& error) {
        logError(lcSettings, std::string("settings [Web]: ") + error.what());
        return std::nullopt;
    }
    // A missing key reads as the empty default and yields no password without logging.
    if (text.empty())
        return std::nullopt;
    try {
        return WebPasswordHash::parse(text);
    } catch (const std::invalid_argument& malformed) {
        logError(lcSettings, std::string("settings [Web] Senha is not a password hash: ") +
                                 malformed.what() +
                                 "; write there what precivox --hash-web-password prints. The "
                                 "console has no password");
        return std::nullopt;
    }
}

} // namespace precivox
