#pragma once

#include "TerminalAllowList.h"

#include <filesystem>

namespace precivox {

// The settings file's [Terminais] section as the terminal server takes it, read once at
// start; every entry that cannot be read is logged by name. No file or no section admits
// every terminal, as before the section existed; a file that exists but cannot be read
// admits none, since the list it may hold is unknown.
TerminalAllowList readTerminalAllowList(const std::filesystem::path& settingsFile);

} // namespace precivox
