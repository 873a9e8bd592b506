/*
 * The number and the full name repeat the same version, so changing one means changing the other.
 */
#pragma once

namespace precivox {

inline constexpr const char* kVersionNumber = "1.0.0.8";
inline constexpr const char* kVersion = "Precivox 1.0.0.8";

} // namespace precivox
