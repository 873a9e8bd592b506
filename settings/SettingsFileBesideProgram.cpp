#include "SettingsFileBesideProgram.h"

#include "Errors.h"
#include "TConfigSistemaYOR.h"

namespace precivox {

SettingsFile settingsFileBesideProgram() {
    try {
        return SettingsFile(TConfigSistemaYOR::ArquivoIni());
    } catch (const Error& error) {
        return SettingsFile::unknown(error.what());
    }
}

} // namespace precivox
