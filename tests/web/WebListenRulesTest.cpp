/*
 * Checks how the web console's listen address is chosen from the --web option and the
 * PRECIVOX_WEB_LISTEN variable, how bad values are refused, and which addresses count as loopback.
 * Each table row goes through resolveWebListen, and its failure message names the row's inputs.
 */
#include "WebListenRules.h"

#include <gmock/gmock.h>
#include <optional>
#include <string>

namespace precivox {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

// The option decides whenever it is given, "off" included. The variable matters only when the
// option is absent. In the last row the variable is no address at all, yet the option's address
// comes back.
TEST(WebListenRules, OptionWinsOverTheVariableAndOffTurnsTheListenerOff) {
    const ListenAddress all{{0, 0, 0, 0}, 7580};
    const ListenAddress other{{127, 0, 0, 2}, 8080};
    const struct {
        std::optional<std::string> option;
        const char* variable;
        std::optional<ListenAddress> address;
    } cases[] = {
        {std::nullopt, nullptr, kDefaultWebListenAddress},
        {std::nullopt, "off", std::nullopt},
        {std::nullopt, "127.0.0.2:8080", other},
        {"0.0.0.0:7580", nullptr, all},
        {"0.0.0.0:7580", "off", all},
        {"off", "127.0.0.2:8080", std::nullopt},
        {"127.0.0.2:8080", "not even read", other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveWebListen(c.option, c.variable), c.address)
            << "--web " << c.option.value_or("(none)") << ", variable "
            << (c.variable ? c.variable : "(unset)");
    // With neither source given, the console listens on loopback port 7580.
    EXPECT_EQ(formatListenAddress(kDefaultWebListenAddress), "127.0.0.1:7580");
}

// The refused values are a bare port, an empty string, "OFF" (only lowercase "off" is accepted), a
// host name, an IPv6 address and port 0. The option is refused even when the variable holds a good
// "off".
TEST(WebListenRules, RefusesABadValueNamingItAndWhereItCameFrom) {
    const struct {
        std::optional<std::string> option;
        const char* variable;
        const char* named;
    } cases[] = {
        {"7580", nullptr, "--web value \"7580\""},
        {"", nullptr, "--web value \"\""},
        {"OFF", nullptr, "--web value \"OFF\""},
        {"localhost:7580", "off", "--web value \"localhost:7580\""},
        {std::nullopt, "", "PRECIVOX_WEB_LISTEN value \"\""},
        {std::nullopt, "[::1]:7580", "PRECIVOX_WEB_LISTEN value \"[::1]:7580\""},
        {std::nullopt, "127.0.0.1:0", "PRECIVOX_WEB_LISTEN value \"127.0.0.1:0\""},
    };
    // Each row must throw invalid_argument that quotes the value with its source and shows the
    // ADDRESS:PORT form. A row that returns instead is a failure.
    for (const auto& c : cases) {
        try {
            resolveWebListen(c.option, c.variable);
            ADD_FAILURE() << c.named << " was taken";
        } catch (const std::invalid_argument& error) {
            EXPECT_THAT(error.what(), AllOf(HasSubstr(c.named), HasSubstr("ADDRESS:PORT")));
        }
    }
}

TEST(WebListenRules, LoopbackIsTheWhole127Network) {
    EXPECT_TRUE(isLoopback({{127, 0, 0, 1}, 1}));
    EXPECT_TRUE(isLoopback({{127, 255, 255, 254}, 1}));
    EXPECT_FALSE(isLoopback({{0, 0, 0, 0}, 1}));
    EXPECT_FALSE(isLoopback({{128, 0, 0, 1}, 1}));
    EXPECT_FALSE(isLoopback({{192, 168, 0, 3}, 1}));
}

} // namespace
} // namespace precivox
