#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace precivox {

// An IPv4 address and a port to listen on.
struct ListenAddress {
    std::array<uint8_t, 4> address;
    uint16_t port;
    bool operator==(const ListenAddress&) const = default;
};

// "ADDRESS:PORT": a dotted IPv4 address and a port from 1 to 65535.
std::optional<ListenAddress> parseListenAddress(std::string_view text);
std::string formatListenAddress(const ListenAddress& address);

// Dotted text of an IPv4 address held in network byte order (as in struct in_addr).
std::string formatIpv4(uint32_t networkOrder);

} // namespace precivox
