#pragma once

#include "ScaleLabel.h"

#include <filesystem>
#include <optional>

namespace precivox {

// The settings file's [Etiquetas] section as the price query takes it, read once at start.
// No file or no section: no layout, and labels are not found as before the section
// existed. A section with a key missing or malformed is logged naming the key and
// ignored, as is a file that exists but cannot be read.
std::optional<ScaleLabelLayout> readScaleLabelLayout(const std::filesystem::path& settingsFile);

} // namespace precivox
