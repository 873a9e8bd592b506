#pragma once

#include "SettingsFile.h"

namespace precivox {

// "sistema_yor.ini" beside the program file; never raises.
SettingsFile settingsFileBesideProgram();

} // namespace precivox
