/*
 * Turns the settings file's [Terminais] section into the allow-list the server starts with: the
 * entries are handed to TerminalAllowList::parse, and each problem it reports is logged as a
 * warning under the section's name.
 */
#include "TerminalAllowListSettings.h"

#include "Errors.h"
#include "IniProfile.h"
#include "Log.h"

namespace precivox {

namespace {

constexpr const char* kSection = "Terminais";

} // namespace

TerminalAllowList readTerminalAllowList(const std::filesystem::path& settingsFile) {
    const std::string head = std::string("settings [") + kSection + "]: ";
    std::vector<TerminalSetting> settings;
    try {
        for (auto& entry : readProfileSection(settingsFile, kSection))
            settings.push_back({std::move(entry.key), std::move(entry.value), entry.cut});
    } catch (const Error& error) {
        logError(lcSettings, head + error.what() +
                                 "; no terminal is let in until Precivox starts with a readable "
                                 "file");
        // The entries this file may hold are unknown, so every address is refused rather than let
        // in by the open list.
        return TerminalAllowList::admittingNoAddress();
    }
    auto parsed = TerminalAllowList::parse(settings);
    for (const auto& problem : parsed.problems)
        logWarning(lcSettings, head + problem);
    return std::move(parsed.list);
}

} // namespace precivox
