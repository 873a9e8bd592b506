/*
 * Checks reading and writing listen addresses given as dotted IPv4 and port, and the formatting of
 * a raw IPv4 address.
 */
#include "ListenAddress.h"

#include <cstring>
#include <gtest/gtest.h>

namespace precivox {
namespace {

TEST(ListenAddress, TakesIpv4AndPortOnly) {
    // The port must be 1 to 65535 and may have leading zeros, while octets may not. Host names,
    // IPv6, signs, blanks and missing parts are refused.
    const struct {
        const char* text;
        std::optional<ListenAddress> address;
    } cases[] = {
        {"127.0.0.1:7510", ListenAddress{{127, 0, 0, 1}, 7510}},
        {"0.0.0.0:1", ListenAddress{{0, 0, 0, 0}, 1}},
        {"255.255.255.255:65535", ListenAddress{{255, 255, 255, 255}, 65535}},
        {"192.168.0.3:07510", ListenAddress{{192, 168, 0, 3}, 7510}},
        {"127.0.0.1:0", std::nullopt},
        {"127.0.0.1:65536", std::nullopt},
        {"127.0.0.1:", std::nullopt},
        {"127.0.0.1", std::nullopt},
        {":7510", std::nullopt},
        {"256.0.0.1:7510", std::nullopt},
        {"127.0.0:7510", std::nullopt},
        {"127.0.0.1.1:7510", std::nullopt},
        {"127.0.0.010:7510", std::nullopt},
        {"127.0..1:7510", std::nullopt},
        {"localhost:7510", std::nullopt},
        {"[::1]:7510", std::nullopt},
        {"127.0.0.1:+7510", std::nullopt},
        {"127.0.0.1:7510 ", std::nullopt},
        {" 127.0.0.1:7510", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseListenAddress(c.text), c.address) << "text '" << c.text << "'";
    EXPECT_EQ(formatListenAddress({{0, 0, 0, 0}, 7510}), "0.0.0.0:7510");
}

TEST(Ipv4Text, ReadsNetworkByteOrder) {
    const uint8_t bytes[4] = {192, 168, 0, 50};
    uint32_t address;
    // memcpy puts the bytes in memory in this order on any host, so formatIpv4 must read the first
    // byte in memory, 192, as the first octet.
    std::memcpy(&address, bytes, sizeof address);
    EXPECT_EQ(formatIpv4(address), "192.168.0.50");
    EXPECT_EQ(formatIpv4(0xFFFFFFFFu), "255.255.255.255");
    EXPECT_EQ(formatIpv4(0), "0.0.0.0");
}

} // namespace
} // namespace precivox
