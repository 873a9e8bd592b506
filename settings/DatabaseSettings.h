#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace precivox {

// The parameters of a database connection that the settings file's section "ip" sets.
// A connection is made with these initial values; readDatabaseSettings replaces them.
// The key with which the "senha" value is scrambled and unscrambled.
inline constexpr const char* kPasswordKey = "QXW";

struct DatabaseSettings {
    std::string database = "gerente";
    std::string host = "192.168.0.3";
    std::string password = "907381kzt";
    // Why the password is not one the file gave: empty when it is.
    std::string passwordNote;
};

inline constexpr const char* kSenhaNotEnciphered =
    "The database password (key \"senha\" of section \"ip\") is not an enciphered value: "
    "write there what precivox --encipher-password prints";
inline constexpr const char* kSenhaMissingWarning =
    "warning: the settings file has no database password (key \"senha\" of section \"ip\"): "
    "the built-in default is in use; write there what precivox --encipher-password prints";
// The notes a login refused by the server is explained with.
inline constexpr const char* kSenhaNotEncipheredNote =
    "The database password (key \"senha\" of section \"ip\") is not an enciphered value, so "
    "the built-in default was tried";
inline constexpr const char* kSenhaMissingNote =
    "The settings file has no database password (key \"senha\" of section \"ip\"), so the "
    "built-in default was tried";

// Reads "database", "local" and "senha" of section "ip" in that order, each replacing its
// field (cut to 255 characters) as soon as it is read; missing keys give their defaults.
// A "senha" that does not unscramble raises ConversionError (kSenhaNotEnciphered) after
// database and host have been replaced, with the password left as it was. The password's
// note says when it is not the file's own.
void readDatabaseSettings(const std::filesystem::path& settingsFile, DatabaseSettings& settings);

// Whether the file gives a "senha" in section "ip"; a missing file gives none.
bool senhaWritten(const std::filesystem::path& settingsFile);

// The stored "senha" text turned into the password (Latin-1 bytes). Raises
// ConversionError.
std::string unscrambleDatabasePassword(std::string_view senha);

} // namespace precivox
