#pragma once

#include "WebPassword.h"

#include <filesystem>
#include <optional>

namespace precivox {

// The console's password from the settings file's [Web] section, read once at start. No
// key, or a value that cannot be read (logged, never quoted), is no password.
std::optional<WebPasswordHash> readWebPassword(const std::filesystem::path& settingsFile);

} // namespace precivox
