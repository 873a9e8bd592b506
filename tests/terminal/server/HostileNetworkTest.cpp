// Attacks from the store network, each while a registered terminal and a newcomer from
// another address must go on being served: floods of silent connections, departed
// terminals' scans, one host's scans or terminals, unasked configuration replies,
// strangers and stolen terminal numbers.
#include "TerminalServerFixture.h"
#include "TerminalTables.h"

#include <map>
#include <numeric>
#include <thread>

namespace precivox::test {
namespace {

using Connections = std::vector<std::unique_ptr<TerminalConnection>>;

// kRegular holds the first table slot before the attack, and the test expects it to keep that
// slot.
constexpr int32_t kRegular = 1;  // registered before the attack, from 127.0.0.1
constexpr int32_t kNewcomer = 2; // registers during the attack
constexpr int kNewcomerHost = 100;
// The grace time after which a connection that has sent nothing may be closed. keptOnceSilent
// waits for it to pass.
constexpr auto kSilentAfter = std::chrono::milliseconds(300);

class HostileNetworkTest;

struct HostileCase {
    std::string name;
    // Each entry is a "key=value" line. The test splits it and parses it into the server's allow
    // list.
    std::vector<std::string> permitted = {}; // the [Terminais] section
    // Opens the hostile connections and hands back those it keeps open.
    std::function<Connections(HostileNetworkTest&)> attack;
    // While they are still open.
    std::function<void(HostileNetworkTest&, Connections&)> check = [](auto&, auto&) {};
    // Each said exactly once.
    std::vector<std::string> logged = {};
};

// The using-declarations make the fixture's members public, so the case lambdas, which live
// outside the class, can call them.
class HostileNetworkTest : public TerminalServerTest,
                           public ::testing::WithParamInterface<HostileCase> {
public:
    using TerminalServerTest::connect;
    using TerminalServerTest::registerTerminal;
    using TerminalServerTest::server_;
    using TerminalServerTest::table;
    using TerminalServerTest::takeAllScans;

    // Proves both directions still work for `number`. The scan must reach the server's taker, and
    // the server's not-found answer must reach this terminal. takeAllScans drains the queue, so
    // scans of other terminals taken meanwhile are dropped.
    void serveScan(TerminalConnection& terminal, int32_t number) {
        terminal.send("SCAN 789\n");
        std::optional<TakenScan> taken;
        ASSERT_TRUE(waitUntil([&] {
            for (const auto& scan : takeAllScans())
                if (scan.terminal == number)
                    taken = scan;
            return taken.has_value();
        })) << "terminal "
            << number << ": no scan taken";
        EXPECT_EQ(taken->barcode, "789");
        ASSERT_TRUE(server_->bSendProdNotFound(number));
        EXPECT_EQ(nextLine(terminal), "NOTFOUND") << "terminal " << number;
    }

    // Opens perHost connections from each host and sends nothing on them. For example, {2} with
    // 1100 gives 1100 connections from 127.0.0.2.
    Connections silentFlood(const std::vector<int>& hosts, int perHost) {
        allowDescriptors(4 * kTerminalSlots);
        Connections connections;
        for (const int host : hosts)
            for (int i = 0; i < perHost; ++i)
                connections.push_back(connect(loopbackHost(host)));
        return connections;
    }

    // Terminals 10 on from one host, as many as it may register: the next is refused.
    Connections fillAddress(int host, int32_t count) {
        allowDescriptors(4 * kTerminalSlots);
        Connections terminals;
        for (int32_t number = 10; number < 10 + count; ++number)
            terminals.push_back(registerTerminal(number, loopbackHost(host)));
        // Two refusals show that a refused HELLO does not free or take a place. Number 10 + count
        // is the first past those registered.
        for (int i = 0; i < 2; ++i) {
            auto refused = connect(loopbackHost(host));
            refused->send("HELLO " + std::to_string(10 + count) + "\n");
            EXPECT_EQ(nextLine(*refused), "ERROR full");
            EXPECT_TRUE(closedByServer(*refused));
        }
        return terminals;
    }

    // Terminals numbered from `number` on, each with `scans` scans waiting.
    Connections terminalsWithScans(const std::vector<int>& hosts, int perHost, int scans,
                                   int32_t number) {
        allowDescriptors(4 * kTerminalSlots);
        Connections terminals;
        for (const int host : hosts) {
            for (int i = 0; i < perHost; ++i) {
                terminals.push_back(registerTerminal(number++, loopbackHost(host)));
                for (int n = 0; n < scans; ++n)
                    terminals.back()->send("SCAN " + std::to_string(number - 1) + "\n");
                sync(*terminals.back());
            }
        }
        return terminals;
    }
};

std::vector<int> hostsFrom(int first, int count) {
    std::vector<int> hosts(count);
    // hostsFrom(2, 8) gives {2, 3, ..., 9}.
    std::iota(hosts.begin(), hosts.end(), first);
    return hosts;
}

// Which of the connections the server kept, by position.
std::vector<std::size_t> kept(Connections& connections) {
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < connections.size(); ++i)
        if (stillOpen(*connections[i]))
            positions.push_back(i);
    return positions;
}

// Those kept once the grace time has passed and the server has closed the rest.
std::vector<std::size_t> keptOnceSilent(Connections& connections, std::size_t count) {
    // Fails, reporting the count, if the server keeps more than `count` open.
    EXPECT_TRUE(waitUntil([&] { return kept(connections).size() <= count; }))
        << kept(connections).size() << " kept";
    return kept(connections);
}

std::vector<std::size_t> range(std::size_t first, std::size_t count) {
    std::vector<std::size_t> positions(count);
    // range(5, 3) gives {5, 6, 7}.
    std::iota(positions.begin(), positions.end(), first);
    return positions;
}

// The expected counts are read from the default limits, so the cases follow them.
const PendingLimits kPending;

TEST_P(HostileNetworkTest, TerminalsAreServedWhileAttacked) {
    const auto& c = GetParam();
    TerminalServerOptions options;
    options.session.silentAfter = kSilentAfter;
    if (!c.permitted.empty()) {
        std::vector<TerminalSetting> settings;
        for (const auto& line : c.permitted) {
            // The line splits at the first '='. A line without one gives npos, so the key is the
            // whole line, and npos + 1 wraps to 0, so the value is also the whole line.
            const auto equals = line.find('=');
            settings.push_back({line.substr(0, equals), line.substr(equals + 1)});
        }
        options.session.allowList = TerminalAllowList::parse(settings).list;
    }
    startServer(options);

    auto regular = registerTerminal(kRegular);
    auto hostile = c.attack(*this);
    c.check(*this, hostile);
    // The newcomer registers only after the check, while the hostile connections are still open.
    auto newcomer = registerTerminal(kNewcomer, loopbackHost(kNewcomerHost));
    serveScan(*regular, kRegular);
    serveScan(*newcomer, kNewcomer);
    EXPECT_EQ(table().terminals[0], kRegular);

    // Closing the hostile connections before stopping the server means the log is complete when it
    // is read.
    hostile.clear();
    const auto log = stopServerAndReadLog();
    for (const auto& line : c.logged) {
        const auto first = log.find(line);
        EXPECT_NE(first, std::string::npos) << line << "\nin the log:\n" << log;
        // Searching again from first + 1 catches a line logged twice.
        EXPECT_EQ(log.find(line, first + 1), std::string::npos) << line << " said again";
    }
}

const HostileCase kCases[] = {
    {
        .name = "SilentFloodFromOneAddress",
        .attack = [](auto& test) { return test.silentFlood({2}, 1100); },
        .check =
            [](auto&, Connections& flood) {
                // Of 1100 connections, only the last silentPerAddress positions may survive: the
                // newest stay and the older ones are closed.
                EXPECT_EQ(
                    keptOnceSilent(flood, kPending.silentPerAddress),
                    range(flood.size() - kPending.silentPerAddress, kPending.silentPerAddress))
                    << "the newest 16 stay";
            },
    },
    {
        .name = "SilentFloodFromEightAddresses",
        .attack = [](auto& test) { return test.silentFlood(hostsFrom(2, 8), 150); },
        .check =
            [](auto&, Connections& flood) {
                // Each host owns a block of 150 positions. With a per-address limit L, host 0
                // keeps 150 - L to 149, host 1 keeps 300 - L to 299, and so on.
                std::vector<std::size_t> newest;
                for (std::size_t host = 0; host < 8; ++host)
                    for (const auto i : range((host + 1) * 150 - kPending.silentPerAddress,
                                              kPending.silentPerAddress))
                        newest.push_back(i);
                EXPECT_EQ(keptOnceSilent(flood, newest.size()), newest)
                    << "the newest 16 of each address";
            },
    },
    {
        .name = "SilentConnectionsFromMoreAddressesThanTheTotalAllows",
        .attack = [](auto& test) { return test.silentFlood(hostsFrom(2, 20), 20); },
        .check =
            [](auto&, Connections& flood) {
                // 400 connections from 20 hosts exceed the total limit. Host i's 20 connections
                // are contiguous, so i / 20 recovers the host.
                const auto open = keptOnceSilent(flood, kPending.silent);
                EXPECT_EQ(open.size(), kPending.silent);
                std::map<std::size_t, std::size_t> perHost;
                for (const auto i : open)
                    ++perHost[i / 20];
                for (const auto& [host, count] : perHost)
                    EXPECT_LE(count, kPending.silentPerAddress) << "host " << host;
                EXPECT_TRUE(stillOpen(*flood.back())) << "the oldest go first";
            },
    },
    {
        .name = "DepartedTerminalsLeaveNoScans",
        .attack =
            [](auto& test) {
                // 128 terminals fill all 1024 places, then go.
                test.terminalsWithScans(hostsFrom(2, 16), 8, 8, 10);
                // The empty return lets the 128 registered terminals be destroyed as the lambda
                // ends, so they have departed before the check.
                return Connections();
            },
        .check =
            [](auto& test, Connections&) {
                // Only the regular terminal remains, and no scan of the departed terminals is left
                // to take.
                ASSERT_TRUE(waitUntil([&] { return test.table().count == 1; }));
                EXPECT_TRUE(test.takeAllScans().empty());
            },
    },
    {
        // 64 scans from one host wait: another host's scan is taken after one of them.
        .name = "OneAddressHasAtMost64ScansWaitingAndAnotherIsServedInTurn",
        .attack =
            [](auto& test) {
                // Host 2 offers 72 scans from terminals 10 to 18. Only the first 64, those of
                // terminals 10 to 17, are expected.
                auto terminals = test.terminalsWithScans({2}, 9, 8, 10);
                auto other = test.terminalsWithScans({3}, 1, 1, 19);
                terminals.push_back(std::move(other.front()));
                return terminals;
            },
        .check =
            [](auto& test, Connections&) {
                std::vector<TakenScan> expected;
                for (int32_t number = 10; number < 18; ++number)
                    for (int n = 0; n < 8; ++n)
                        expected.push_back({number, std::to_string(number)});
                // Terminal 19's scan from host 3 is expected right after the first scan of
                // terminal 10.
                expected.insert(expected.begin() + 1, {19, "19"});
                EXPECT_EQ(test.takeAllScans(), expected) << "none of terminal 18's";
            },
        .logged = {"scan of terminal 18 dropped: 64 scans from 127.0.0.2 already waiting"},
    },
    {
        .name = "OneAddressRegistersAtMost64Terminals",
        .attack = [](auto& test) { return test.fillAddress(2, 64); },
        .check = [](auto& test, Connections&) { EXPECT_EQ(test.table().count, 1 + 64); },
        .logged = {"HELLO 74 from 127.0.0.2 refused: 64 terminals from 127.0.0.2 are connected"},
    },
    {
        .name = "PorEnderecoLetsOneAddressRegisterMore",
        .permitted = {"PorEndereco=100"},
        .attack = [](auto& test) { return test.fillAddress(2, 100); },
        .check = [](auto& test, Connections&) { EXPECT_EQ(test.table().count, 1 + 100); },
        .logged = {"HELLO 110 from 127.0.0.2 refused: 100 terminals from 127.0.0.2 are connected"},
    },
    {
        // Its answers would go to the newcomer; its scans would be dropped.
        .name = "NumberInUseFromAnotherAddressIsRefused",
        .attack =
            [](auto& test) {
                Connections terminals;
                // Terminal 12 has a scan pending before two thieves from host 13 claim its number.
                terminals.push_back(test.registerTerminal(12, loopbackHost(12)));
                terminals[0]->send("SCAN 12\n");
                sync(*terminals[0]);
                for (int i = 0; i < 2; ++i) {
                    auto thief = test.connect(loopbackHost(13));
                    thief->send("HELLO 12\n");
                    EXPECT_EQ(nextLine(*thief), "ERROR number in use");
                    EXPECT_TRUE(closedByServer(*thief));
                }
                return terminals;
            },
        .check =
            [](auto& test, Connections& terminals) {
                // Exactly one scan, and the answer to it reaches the original connection.
                EXPECT_EQ(test.takeAllScans(), (std::vector<TakenScan>{{12, "12"}}));
                ASSERT_TRUE(test.server_->bSendProdNotFound(12));
                EXPECT_EQ(nextLine(*terminals[0]), "NOTFOUND");
                EXPECT_EQ(test.table().count, 2);
            },
        .logged = {"HELLO 12 from 127.0.0.13 refused: terminal 12 is connected from 127.0.0.12"},
    },
    {
        .name = "UnaskedRepliesFloodButTheAskedOneIsTaken",
        .attack =
            [](auto& test) {
                Connections terminals;
                terminals.push_back(test.registerTerminal(3, loopbackHost(3)));
                terminals.push_back(test.registerTerminal(4, loopbackHost(4)));
                std::string flood;
                // Terminal 3 sends 2000 CONFIG replies that no one asked for.
                for (int i = 0; i < 2000; ++i)
                    flood += "CONFIG a\tb\tc\tFLOOD\te\tf\tg\t1\n";
                terminals[0]->send(flood);
                return terminals;
            },
        .check =
            [](auto& test, Connections& terminals) {
                auto& asked = *terminals[1];
                ASSERT_TRUE(test.server_->bPedeConfig(4));
                EXPECT_EQ(nextLine(asked), "GETCONFIG");
                asked.send("CONFIG s\tc\tm\tASKED\t\t\t\t1\n");
                sync(asked);
                TConfigTerminal block;
                // bReceiveConfig is given &record, which points at block, so each taken reply is
                // read through block. The loop stops at the ASKED reply or when none is left.
                TConfigTerminal* record = &block;
                int taken = 0;
                bool found = false;
                while (!found && test.server_->bReceiveConfig(&record)) {
                    ++taken;
                    found = block.terminal == 4 && std::string(block.texts[0]) == "ASKED";
                }
                EXPECT_TRUE(found);
                EXPECT_LE(taken, 2) << "at most the flooder's one reply ahead";
            },
    },
    {
        .name = "StrangerIsClosedBeforeAnyLine",
        .permitted = {"Permitidos=127.0.0.1, 127.0.0.96/27"},
        .attack =
            [](auto& test) {
                // Host 5 is outside both Permitidos entries. Each of three tries is closed without
                // any reply line.
                for (int i = 0; i < 3; ++i) {
                    auto stranger = test.connect(loopbackHost(5));
                    stranger->send("HELLO 5\n");
                    EXPECT_EQ(stranger->readLine(kPatience).status,
                              TerminalConnection::Status::Closed)
                        << "closed without a line";
                }
                return Connections();
            },
        .check = [](auto& test, Connections&) { EXPECT_EQ(test.table().count, 1); },
        .logged = {"connection from 127.0.0.5 refused: not in Permitidos"},
    },
    {
        .name = "BoundNumberFromAnotherAddressIsRefused",
        .permitted = {"7=127.0.0.7"},
        .attack =
            [](auto& test) {
                Connections terminals;
                terminals.push_back(test.registerTerminal(7, loopbackHost(7)));
                for (int i = 0; i < 2; ++i) {
                    auto thief = test.connect(loopbackHost(8));
                    thief->send("HELLO 7\n");
                    EXPECT_EQ(nextLine(*thief), "ERROR not allowed");
                    EXPECT_TRUE(closedByServer(*thief));
                }
                return terminals;
            },
        .check =
            [](auto& test, Connections& terminals) {
                test.serveScan(*terminals[0], 7);
                EXPECT_EQ(test.table().count, 2);
            },
        .logged = {"HELLO 7 from 127.0.0.8 refused: the terminal is bound to another address"},
    },
    {
        .name = "MalformedBindingRefusesTheNumberEverywhere",
        .permitted = {"Permitidos=127.0.0.0/25 127.0.0.300", "9=127.0.0.9/32"},
        .attack =
            [](auto& test) {
                // The case expects HELLO 9 to be refused from host 9, the bound address, as well
                // as from host 10. It has no check and no logged lines.
                for (const int host : {9, 10}) {
                    auto terminal = test.connect(loopbackHost(host));
                    terminal->send("HELLO 9\n");
                    EXPECT_EQ(nextLine(*terminal), "ERROR not allowed") << host;
                }
                auto beyond = test.connect("127.0.0.200");
                EXPECT_EQ(beyond->readLine(kPatience).status, TerminalConnection::Status::Closed)
                    << "127.0.0.300 widens nothing";
                return Connections();
            },
    },
};

// Each test is named after its case's name, such as SilentFloodFromOneAddress.
INSTANTIATE_TEST_SUITE_P(, HostileNetworkTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace precivox::test
