/*
 * Names the settings file beside the program, or an unknown file carrying the reason when the
 * program's folder cannot be found.
 */
#include "SettingsFileBesideProgram.h"

#include "Errors.h"
#include "ProgramFolder.h"

namespace precivox {

SettingsFile settingsFileBesideProgram() {
    try {
        return SettingsFile(programFolder() + "sistema_yor.ini");
    } catch (const Error& error) {
        return SettingsFile::unknown(error.what());
    }
}

} // namespace precivox
