/*
 * Loads the [Etiquetas] section into a scale label layout and turns every failure into no layout.
 * An unreadable file is logged as an error and a missing, cut or malformed key as a warning. A
 * good section is logged as an info line that describes the layout.
 */
#include "ScaleLabelSettings.h"

#include "Errors.h"
#include "IniProfile.h"
#include "Log.h"

#include <stdexcept>

namespace precivox {

namespace {

constexpr const char* kSection = "Etiquetas";
constexpr const char* kIgnored = "; section ignored, scale labels are not read";

// The value of a key the layout needs; raises naming it when it is missing or cut.
std::string required(const std::vector<ProfileEntry>& entries, std::string_view key) {
    const ProfileEntry* entry = findProfileEntry(entries, key);
    const std::string name = std::string("[") + kSection + "] " + std::string(key);
    if (!entry)
        throw std::invalid_argument(name + " is missing");
    // A value the reader cut short is refused rather than parsed as a partial list or range.
    if (entry->cut)
        throw std::invalid_argument(name + " is longer than 2047 characters");
    return entry->value;
}

ScaleLabelLayout layoutOf(const std::vector<ProfileEntry>& entries) {
    // Keys are fetched in this order, so when several are missing the message names Prefixos
    // first.
    const std::string prefixos = required(entries, "Prefixos");
    const std::string codigo = required(entries, "Codigo");
    const std::string busca = required(entries, "Busca");
    return parseScaleLabelLayout(prefixos, codigo, busca);
}

std::string describe(const ScaleLabelLayout& layout) {
    std::string prefixes;
    for (const std::string& prefix : layout.prefixes)
        prefixes += (prefixes.empty() ? "" : " ") + prefix;
    return "labels start with " + prefixes + ", item code in digits " +
           std::to_string(layout.codeFirst) + "-" + std::to_string(layout.codeLast) +
           ", product found by " +
           (layout.lookup == ScaleLabelLayout::Lookup::ownBarcode ? "barras" : "produto_id");
}

} // namespace

std::optional<ScaleLabelLayout> readScaleLabelLayout(const std::filesystem::path& settingsFile) {
    std::vector<ProfileEntry> entries;
    try {
        entries = readProfileSection(settingsFile, kSection);
    } catch (const Error& error) {
        logError(lcSettings,
                 std::string("settings [") + kSection + "]: " + error.what() + kIgnored);
        return std::nullopt;
    }
    // An empty section counts as no section: nothing is logged and labels are not read.
    if (entries.empty())
        return std::nullopt;
    try {
        const ScaleLabelLayout layout = layoutOf(entries);
        logInfo(lcSettings, std::string("settings [") + kSection + "]: " + describe(layout));
        return layout;
    } catch (const std::invalid_argument& malformed) {
        logWarning(lcSettings, std::string("settings ") + malformed.what() + kIgnored);
        return std::nullopt;
    }
}

} // namespace precivox
