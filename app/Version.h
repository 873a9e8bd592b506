#pragma once

namespace precivox {

inline constexpr const char* kVersion = "Precivox 1.0.0.8";

} // namespace precivox
