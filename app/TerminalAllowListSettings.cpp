/*
 * Builds the terminal allow list from the [Terminais] section of the settings. If the section
 * cannot be read, the reason is logged and the list admits no address. Otherwise the entries are
 * parsed, each problem the parse reports is logged, and the parsed list is returned regardless.
 */
#include "TerminalAllowListSettings.h"

#include "Errors.h"
#include "IniProfile.h"

#include <ostream>

namespace precivox {

namespace {

constexpr const char* kSection = "Terminais";

} // namespace

TerminalAllowList readTerminalAllowList(const std::filesystem::path& settingsFile,
                                        std::ostream& log) {
    std::vector<TerminalSetting> settings;
    try {
        for (auto& entry : readProfileSection(settingsFile, kSection))
            settings.push_back({std::move(entry.key), std::move(entry.value), entry.cut});
    } catch (const Error& error) {
        log << "settings [" << kSection << "]: " << error.what()
            << "; no terminal is let in until Precivox starts with a readable file" << std::endl;
        // Refusing every address stops an unreadable file from letting terminals in.
        return TerminalAllowList::admittingNoAddress();
    }
    auto parsed = TerminalAllowList::parse(settings);
    for (const auto& problem : parsed.problems)
        log << "settings [" << kSection << "]: " << problem << std::endl;
    return std::move(parsed.list);
}

} // namespace precivox
