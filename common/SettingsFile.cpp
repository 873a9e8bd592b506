/*
 * Holds either the settings path or the reason it is unknown. A stored reason makes known() false,
 * and then path() raises that reason while describe() reports it.
 */
#include "SettingsFile.h"

#include "Errors.h"

namespace precivox {

SettingsFile SettingsFile::unknown(std::string reason) {
    SettingsFile file;
    file.unknownBecause_ = std::move(reason);
    return file;
}

const std::filesystem::path& SettingsFile::path() const {
    if (!known())
        throw Error(unknownBecause_);
    return path_;
}

std::string SettingsFile::describe() const {
    return known() ? path_.string() : "unknown (" + unknownBecause_ + ")";
}

} // namespace precivox
