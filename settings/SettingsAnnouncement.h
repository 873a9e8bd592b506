#pragma once

#include "SettingsFile.h"

namespace precivox {

// The log's word on the settings file at start: found with the database and branch it
// names, or not found and the defaults in force. Raises SettingsUnreadable for a file
// that exists but cannot be read, and Error when there is no program folder to look in.
void announceSettings(const SettingsFile& settingsFile);

} // namespace precivox
