#pragma once

#include "ListenAddress.h"
#include "WebListener.h"

#include <optional>
#include <string>

namespace precivox {

class SessionCore;

inline constexpr const char* kScreensListenVariable = "PRECIVOX_SCREENS_LISTEN";
// Where a screen's socket is opened on the screens listener.
inline constexpr const char* kScreenSocketPath = "/socket";

// Where the screens listener listens: the option --screens wins over the variable
// PRECIVOX_SCREENS_LISTEN; without either, nowhere. Raises std::invalid_argument as a bad
// --web does.
std::optional<ListenAddress> resolveScreensListen(const std::optional<std::string>& option,
                                                  const char* variable);

// The screens listener: the console's limits with room for a store's screens (64
// connections per address, 1,024 in all), the terminals' allow-list at accept, a WebSocket
// on /socket, no password on any address, and sent output left unacknowledged as long as
// the terminal port allows it.
WebListenerOptions screensListenerOptions(SessionCore& core);

} // namespace precivox
