/*
 * Locates the settings file once and keeps either its path or the reason it could not be found.
 * path() raises that saved reason on every call, while describe() turns it into text and never
 * raises.
 */
#include "SettingsFile.h"

#include "ConfigSistemaYOR.h"
#include "Errors.h"

namespace precivox {

SettingsFile SettingsFile::besideProgram() {
    SettingsFile file;
    try {
        file.path_ = TConfigSistemaYOR::ArquivoIni();
    } catch (const Error& error) {
        file.unknownBecause_ = error.what();
    }
    return file;
}

const std::filesystem::path& SettingsFile::path() const {
    if (!unknownBecause_.empty())
        throw Error(unknownBecause_);
    return path_;
}

std::string SettingsFile::describe() const {
    return unknownBecause_.empty() ? path_.string() : "unknown (" + unknownBecause_ + ")";
}

} // namespace precivox
