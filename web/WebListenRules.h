#pragma once

#include "ListenAddress.h"

#include <optional>
#include <string>

namespace precivox {

inline constexpr ListenAddress kDefaultWebListenAddress{{127, 0, 0, 1}, 7580};
inline constexpr const char* kWebListenVariable = "PRECIVOX_WEB_LISTEN";

// Where a listener is told to listen, and where it listens unless told.
struct ListenSetting {
    const char* option;                     // the command line's, e.g. --web
    const char* variable;                   // the environment's, e.g. PRECIVOX_WEB_LISTEN
    std::optional<ListenAddress> byDefault; // nothing: off
};

// Where a listener listens: the option wins over the variable, else the default. Nothing
// means "off". Raises std::invalid_argument naming the value that is neither "off" nor an
// IPv4 ADDRESS:PORT (an empty one included), and where it came from.
std::optional<ListenAddress> resolveListen(const ListenSetting& setting,
                                           const std::optional<std::string>& option,
                                           const char* variable);

// Where the web listener listens: the option --web wins over the variable
// PRECIVOX_WEB_LISTEN, else 127.0.0.1:7580.
std::optional<ListenAddress> resolveWebListen(const std::optional<std::string>& option,
                                              const char* variable);

// 127.0.0.0/8: the box itself.
bool isLoopback(const ListenAddress& address);

} // namespace precivox
