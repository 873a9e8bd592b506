/*
 * Reads the [Web] section's Certificado and Chave entries as optional paths, where an empty value
 * counts as none. An Error raised while reading either entry is logged and leaves both empty.
 */
#include "WebCertificateSettings.h"

#include "Errors.h"
#include "IniProfile.h"
#include "Log.h"

namespace precivox {

namespace {

std::optional<std::filesystem::path> pathIn(const std::filesystem::path& settingsFile,
                                            const char* key) {
    // An absent entry reads as the empty default, so missing and empty are treated alike.
    const std::string text = readProfileString(settingsFile, "Web", key, "");
    if (text.empty())
        return std::nullopt;
    return std::filesystem::path(text);
}

} // namespace

WebCertificateFiles readWebCertificateFiles(const std::filesystem::path& settingsFile) {
    try {
        // A braced list evaluates left to right, so Certificado is read before Chave.
        return {pathIn(settingsFile, "Certificado"), pathIn(settingsFile, "Chave")};
    } catch (const Error& error) {
        logError(lcSettings, std::string("settings [Web]: ") + error.what());
        return {};
    }
}

} // namespace precivox
