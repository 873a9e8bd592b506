/*
 * Reads section "ip" of the settings file into DatabaseSettings, cutting each value to 255 bytes.
 * It unscrambles the stored password with the fixed key through the cipher's mode "D".
 */
#include "DatabaseSettings.h"

#include "Cipher.h"
#include "Errors.h"
#include "IniProfile.h"

namespace precivox {

namespace {

constexpr size_t kParameterLimit = 255;

// The cut counts bytes, which for Latin-1 text are characters, so a longer value keeps its first
// 255.
std::string firstCharacters(std::string text) {
    if (text.size() > kParameterLimit)
        text.resize(kParameterLimit);
    return text;
}

} // namespace

std::string unscrambleDatabasePassword(std::string_view senha) {
    return CifraSenha("D", senha, kPasswordKey);
}

void readDatabaseSettings(const std::filesystem::path& settingsFile, DatabaseSettings& settings) {
    settings.database =
        firstCharacters(readProfileString(settingsFile, "ip", "database", "gerente"));
    settings.host = firstCharacters(readProfileString(settingsFile, "ip", "local", "192.168.0.3"));
    const std::string senha =
        readProfileString(settingsFile, "ip", "senha", "7E90C55B1AD8F3E06B2C");
    try {
        settings.password = firstCharacters(unscrambleDatabasePassword(senha));
        // Reached only when unscrambling succeeded. A missing key also gets here, since its
        // default unscrambles, so the note then names the built-in default.
        settings.passwordNote = senhaWritten(settingsFile) ? "" : kSenhaMissingNote;
    } catch (const ConversionError&) {
        settings.passwordNote = kSenhaNotEncipheredNote;
        // The cipher's own message quotes the pair it could not read: a password typed in
        // clear would leak into the log.
        throw ConversionError(kSenhaNotEnciphered);
    }
}

bool senhaWritten(const std::filesystem::path& settingsFile) {
    return findProfileEntry(readProfileSection(settingsFile, "ip"), "senha") != nullptr;
}

} // namespace precivox
