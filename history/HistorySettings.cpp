/*
 * Reads the history's days setting from one key of the settings file's profile section and logs
 * the outcome. A read failure, an absent key or an unusable value each leave the default of 90
 * days. A valid value is logged as info; a bad one is logged as a warning that quotes it.
 */
#include "HistorySettings.h"

#include "Errors.h"
#include "IniProfile.h"
#include "IntegerText.h"
#include "Log.h"
#include "LogText.h"

#include <optional>
#include <string>

namespace precivox {

namespace {

constexpr const char* kSection = "Historico";
constexpr const char* kKey = "Dias";

// What tells a missing key from an empty one: no value ever holds it.
constexpr const char* kMissing = "\n";

// Accepts only a parsed whole number from 0 to kMostDays: "3650" gives 3650, while "3651", "-1" or
// any text parseInteger rejects gives nothing.
std::optional<int> daysOf(const std::string& text) {
    const auto days = parseInteger(text);
    if (!days || *days < 0 || *days > HistorySettings::kMostDays)
        return std::nullopt;
    return *days;
}

std::string kept(int days) {
    return days == 0 ? "no history is kept" : std::to_string(days) + " days of history are kept";
}

} // namespace

HistorySettings readHistorySettings(const std::filesystem::path& settingsFile) {
    const std::string head = std::string("settings [") + kSection + "] ";
    HistorySettings settings;
    std::string text;
    try {
        text = readProfileString(settingsFile, kSection, kKey, kMissing);
    } catch (const Error& error) {
        logError(lcSettings, head + error.what() + "; " + kept(settings.days));
        return settings;
    }
    // An absent key keeps the default and writes no log line.
    if (text == kMissing)
        return settings;
    if (const auto days = daysOf(text)) {
        settings.days = *days;
        logInfo(lcSettings,
                head + kKey + "=" + std::to_string(settings.days) + ": " + kept(settings.days));
        return settings;
    }
    logWarning(lcSettings,
               head + kKey + "=" + quotedForLog(text) + " is not a number of days from 0 to " +
                   std::to_string(HistorySettings::kMostDays) + "; " + kept(settings.days));
    return settings;
}

} // namespace precivox
