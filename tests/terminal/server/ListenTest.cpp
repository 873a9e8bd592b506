/*
 * Checks how the server picks and opens its listen address. A `--listen` value (`options.listen`)
 * takes precedence over the environment variable `kListenVariable`. A malformed value in either
 * place is refused, named in the error message, and leaves the server not listening. `startWith`
 * builds, initialises and starts a server while capturing the log, and returns the port it got (0
 * when it is not listening) together with the log text. The remaining tests cover a port already
 * in use and destroying servers at any stage.
 */
#include "TerminalServerFixture.h"

#include <cstdlib>

namespace precivox::test {
namespace {

class ScopedListenVariable {
public:
    // Overwrites any existing value. The destructor unsets the variable rather than restoring an
    // earlier value.
    explicit ScopedListenVariable(const std::string& value) {
        ::setenv(kListenVariable, value.c_str(), 1);
    }
    ~ScopedListenVariable() { ::unsetenv(kListenVariable); }
};

// A loopback port nobody listens on right now.
uint16_t freePort() {
    TerminalServerOptions options;
    // Binding to any free loopback port lets the kernel choose the port. The probe server goes out
    // of scope on return, so the port is only very likely to be free afterwards.
    options.endpoint = kLoopbackAnyPort;
    TerminalServer probe(options);
    probe.tc_startserver();
    return probe.listeningPort();
}

std::string loopback(uint16_t port) {
    return "127.0.0.1:" + std::to_string(port);
}

struct Started {
    uint16_t port;
    std::string log;
};

Started startWith(std::optional<std::string> listen) {
    LogCapture log;
    TerminalServerOptions options;
    options.listen = std::move(listen);
    TerminalServer server(options);
    server.vInitialize();
    server.tc_startserver();
    // Read while the server is still alive, since the server is destroyed when the function
    // returns.
    const auto port = server.listeningPort();
    return {port, log.text()};
}

TEST(Listen, CommandLineValueWinsOverTheVariable) {
    const auto fromOption = freePort();
    const auto fromVariable = freePort();
    ScopedListenVariable variable(loopback(fromVariable));

    // With both set, the option's port must be used and logged.
    const auto both = startWith(loopback(fromOption));
    EXPECT_EQ(both.port, fromOption) << both.log;
    EXPECT_EQ(both.log, "precivox terminal server: listening on " + loopback(fromOption) + "\n");

    // Without an option, the variable decides.
    const auto onlyVariable = startWith(std::nullopt);
    EXPECT_EQ(onlyVariable.port, fromVariable) << onlyVariable.log;
    EXPECT_EQ(onlyVariable.log,
              "precivox terminal server: listening on " + loopback(fromVariable) + "\n");
}

struct RefusedCase {
    std::optional<std::string> option;
    std::optional<std::string> variable;
    std::string named;
};

// Never the default in their place: a mistyped attempt to listen on one address must not
// end up listening on all of them.
TEST(Listen, RefusedValueIsNamedAndNothingListens) {
    // The cases are a port above 65535, an empty value, and a host name instead of an IPv4
    // address. In the third case the variable holds a valid address, yet the option is still
    // refused rather than falling back to the variable. The last two cases only set the variable,
    // so the message names the variable.
    const RefusedCase cases[] = {
        {"127.0.0.1:99999", std::nullopt, "--listen value \"127.0.0.1:99999\""},
        {"", std::nullopt, "--listen value \"\""},
        {"localhost:7510", "127.0.0.1:7510", "--listen value \"localhost:7510\""},
        {std::nullopt, "localhost:7510",
         std::string(kListenVariable) + " value \"localhost:7510\""},
        {std::nullopt, "", std::string(kListenVariable) + " value \"\""},
    };
    for (const auto& c : cases) {
        std::optional<ScopedListenVariable> variable;
        if (c.variable)
            variable.emplace(*c.variable);
        const std::string message =
            c.named + " is not ADDRESS:PORT (an IPv4 address and a port from 1 to 65535)";
        try {
            // Must throw `std::invalid_argument`; reaching `ADD_FAILURE` means the value was
            // accepted.
            chooseListenAddress(c.option);
            ADD_FAILURE() << "accepted: " << c.named;
        } catch (const std::invalid_argument& refused) {
            EXPECT_EQ(refused.what(), message);
        }
        // A server given the same value logs the same message and ends with port 0.
        const auto started = startWith(c.option);
        EXPECT_EQ(started.port, 0) << c.named;
        EXPECT_EQ(started.log, "precivox terminal server: " + message + "\n");
    }
}

TEST(Listen, PortInUseIsSaidOnceAndTheServerStillAnswers) {
    TerminalServerOptions firstOptions;
    firstOptions.endpoint = kLoopbackAnyPort;
    TerminalServer first(firstOptions);
    first.tc_startserver();

    LogCapture log;
    TerminalServerOptions options;
    options.listen = loopback(first.listeningPort());
    {
        TerminalServer second(options);
        second.vInitialize();
        second.tc_startserver();
        // The second start must not log the failure again; the log check at the end expects
        // exactly one line.
        second.tc_startserver();
        EXPECT_EQ(second.listeningPort(), 0);
        EXPECT_EQ(second.listenFailure(), "precivox terminal server: cannot listen on " +
                                              loopback(first.listeningPort()) +
                                              ": Address already in use");

        // A server that failed to listen still answers every call, with an empty table and false
        // results.
        TTabConectados table;
        second.GetTabConectados(1, &table);
        EXPECT_EQ(table.count, 0);
        int32_t terminal, unused, length;
        const uint8_t* buffer;
        EXPECT_FALSE(second.bReceiveBarcode(terminal, unused, buffer, length));
        EXPECT_FALSE(second.bEnviaVivo(1));
    }
    EXPECT_EQ(log.text(), "precivox terminal server: cannot listen on " +
                              loopback(first.listeningPort()) + ": Address already in use\n");
}

TEST(Listen, ServersStopWhateverTheirState) {
    // Round `i % 3` picks the stage: 0 is never started, 1 is started with no connections, 2 has
    // one registered connection and one left mid-line, with 100 ALIVE sends queued. The
    // connections are declared after the server, so they are destroyed before it.
    for (int round = 0; round < 30; ++round) {
        TerminalServerOptions options;
        options.endpoint = kLoopbackAnyPort;
        TerminalServer server(options);
        if (round % 3 == 0)
            continue; // never started
        server.tc_startserver();
        if (round % 3 == 1)
            continue; // nobody connected
        TerminalConnection registered("127.0.0.1", server.listeningPort(), kPatience);
        registered.send("HELLO 1\n");
        EXPECT_EQ(nextLine(registered), "WELCOME 1");
        TerminalConnection halfway("127.0.0.1", server.listeningPort(), kPatience);
        halfway.send("HELLO 2\nSCAN 12");
        for (int i = 0; i < 100; ++i)
            server.bEnviaVivo(1);
    }
}

} // namespace
} // namespace precivox::test
