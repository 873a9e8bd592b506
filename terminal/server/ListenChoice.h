#pragma once

#include "Protocol.h"

#include <optional>
#include <string>

namespace precivox {

inline constexpr const char* kListenVariable = "PRECIVOX_TERMINAL_LISTEN";

// Where the terminal server listens: the program's --listen value, else the environment
// variable, else 0.0.0.0:7510. A value that is not ADDRESS:PORT, an empty one included,
// raises std::invalid_argument naming it: a mistyped attempt to listen on one address
// must never end up listening on all of them.
ListenAddress chooseListenAddress(const std::optional<std::string>& option);

} // namespace precivox
