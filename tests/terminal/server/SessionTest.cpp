/*
 * Tests the terminal server end to end over loopback sockets, through the fixture's fake terminals
 * on 127.0.0.x addresses. The fixture also gives table() to snapshot the connected-terminals
 * slots, takeAllScans to drain scans, and sync to confirm that a connection has nothing else
 * pending. The cases cover slot assignment and address formatting, answers to refused lines,
 * replacement of a restarted terminal, presence hooks, the table's capacity and per-address
 * limits, the HELLO timeout, line length limits, garbage input, hundreds of terminals at once, and
 * freeing the number of a host that has vanished.
 */
#include "TerminalServerFixture.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace precivox::test {
namespace {

using SessionTest = TerminalServerTest;

TEST_F(SessionTest, RegisteredTerminalsFillTheFirstFreeSlots) {
    auto seven = registerTerminal(7);
    auto nine = registerTerminal(9);

    auto snapshot = table();
    EXPECT_EQ(snapshot.count, 2);
    EXPECT_EQ(snapshot.terminals[0], 7);
    EXPECT_EQ(snapshot.terminals[1], 9);
    // Addresses are kept in network byte order, as they come from the socket.
    EXPECT_EQ(snapshot.addresses[0], htonl(INADDR_LOOPBACK));
    char text[20];
    server_->TCinet_ntoa(snapshot.addresses[0], text, sizeof text);
    EXPECT_STREQ(text, "127.0.0.1");

    seven.reset();
    // Resetting the client closes its socket. The server frees the slot asynchronously, hence the
    // wait.
    EXPECT_TRUE(waitUntil([&] { return table().terminals[0] == 0; })) << "slot freed on close";
    EXPECT_EQ(table().count, 1);

    auto eleven = registerTerminal(11);
    snapshot = table();
    // The next registration fills slot 0, the first free slot, not the slot after 9.
    EXPECT_EQ(snapshot.terminals[0], 11);
    EXPECT_EQ(snapshot.terminals[1], 9);
    EXPECT_EQ(snapshot.count, 2);
}

TEST_F(SessionTest, TCinetNtoaNeverWritesPastTheBuffer) {
    const uint8_t bytes[4] = {192, 168, 100, 250};
    uint32_t address;
    std::memcpy(&address, bytes, sizeof address);
    const struct {
        int32_t size;
        std::string text;
    } cases[] = {{20, "192.168.100.250"},
                 {16, "192.168.100.250"},
                 {15, "192.168.100.25"},
                 {4, "192"},
                 {1, ""}};
    for (const auto& c : cases) {
        char buffer[24];
        std::memset(buffer, '#', sizeof buffer);
        server_->TCinet_ntoa(address, buffer, c.size);
        EXPECT_EQ(std::string(buffer), c.text) << "size " << c.size;
        EXPECT_EQ(std::string(buffer + c.size, sizeof buffer - c.size),
                  std::string(sizeof buffer - c.size, '#'))
            << "size " << c.size;
    }
    char untouched = '#';
    // A size of 0 writes nothing at all, not even the zero.
    server_->TCinet_ntoa(address, &untouched, 0);
    EXPECT_EQ(untouched, '#');
}

TEST_F(SessionTest, RefusedLinesAreAnsweredAndOnlyBadNumbersClose) {
    const struct {
        bool registered;
        std::string line;
        std::string answer;
        bool closes;
    } cases[] = {
        {false, "SCAN 123", "ERROR hello first", false},
        {false, "CONFIG a\tb\tc\td\te\tf\tg\t1", "ERROR hello first", false},
        {false, "PING", "ERROR hello first", false},
        {false, "HELLO 0", "ERROR bad terminal number", true},
        {false, "HELLO 2147483648", "ERROR bad terminal number", true},
        {false, "HELLO seven", "ERROR bad terminal number", true},
        {false, "HELLO", "ERROR bad terminal number", true},
        {true, "HELLO 5", "ERROR already registered", false},
        {true, "HELLO 0", "ERROR already registered", false},
        {true, "PING", "ERROR unknown command", false},
        {true, "CONFIG a\tb", "ERROR bad config", false},
        {true, "CONFIG a\tb\tc\td\te\tf\tg\t300", "ERROR bad config", false},
    };
    for (const auto& c : cases) {
        auto connection = c.registered ? registerTerminal(42) : connect();
        connection->send(c.line + "\n");
        EXPECT_EQ(nextLine(*connection), c.answer) << c.line;
        if (c.closes) {
            EXPECT_TRUE(closedByServer(*connection)) << c.line;
        } else {
            // A follow-up line shows the connection still serves: an unregistered one can still
            // register as 43, and a registered one answers SYNC.
            connection->send(c.registered ? "SYNC\n" : "HELLO 43\n");
            EXPECT_EQ(nextLine(*connection), c.registered ? "ERROR unknown command" : "WELCOME 43")
                << c.line << ": the connection still serves";
        }
        connection.reset();
        // Waiting for an empty table keeps one case's terminal 42 from meeting the next case's
        // registration.
        EXPECT_TRUE(waitUntil([&] { return table().count == 0; })) << c.line;
    }
    EXPECT_TRUE(takeAllScans().empty());
}

// A terminal that restarted comes back before its old connection has timed out.
TEST_F(SessionTest, SameNumberFromTheSameAddressReplacesTheOlderConnection) {
    auto older = registerTerminal(7);
    auto other = registerTerminal(8);
    older->send("SCAN 0\n");
    // Terminal 7's scan "0" is queued before the newer connection replaces it.
    sync(*older);
    auto newer = registerTerminal(7);

    EXPECT_TRUE(closedByServer(*older));
    auto snapshot = table();
    EXPECT_EQ(snapshot.count, 2);
    EXPECT_EQ(snapshot.terminals[0], 7) << "the freed slot is taken again";
    EXPECT_EQ(snapshot.terminals[1], 8);

    newer->send("SCAN 1\n");
    sync(*newer);
    // Only the newer connection's scan is left, and sends for 7 go to the newer connection.
    EXPECT_EQ(takeAllScans(), (std::vector<TakenScan>{{7, "1"}})) << "the older one's went with it";
    ASSERT_TRUE(server_->bSendProdNotFound(7));
    EXPECT_EQ(nextLine(*newer), "NOTFOUND");
}

// The program's history hears of registrations and departures from the I/O thread.
TEST_F(SessionTest, PresenceChangesAreHandedOnFromTheIoThread) {
    std::mutex mutex;
    std::vector<std::string> changes;
    TerminalServerOptions options;
    // The hook runs on the server's I/O thread, so the vector is guarded by the mutex both there
    // and when read here.
    options.session.presenceChanged = [&](const PresenceChange& change) {
        std::lock_guard lock(mutex);
        changes.push_back((change.kind == PresenceChange::Kind::registered ? "+" : "-") +
                          std::to_string(change.terminal) + "@" + formatIpv4(change.address));
    };
    startServer(options);
    auto terminal = registerTerminal(5, loopbackHost(2));
    EXPECT_EQ(server_->addressOf(5), inet_addr("127.0.0.2"));
    terminal.reset();
    const auto taken = [&] {
        std::lock_guard lock(mutex);
        return changes;
    };
    EXPECT_TRUE(waitUntil([&] { return taken().size() == 2; }));
    EXPECT_EQ(taken(), (std::vector<std::string>{"+5@127.0.0.2", "-5@127.0.0.2"}));
    // The hook captures these locals by reference, while server_ outlives them as a fixture
    // member.
    server_.reset(); // before what its hook writes to
}

// The connected-terminals list is walked to slot 1021 only: a terminal put beyond it would
// be welcomed and never served.
TEST_F(SessionTest, AllPlacesTakenRefusesTheNextTerminal) {
    // More descriptors than the table's slots, since each connection takes one in the server and
    // one in the test.
    allowDescriptors(3 * kTerminalSlots);
    const auto perAddress = static_cast<int32_t>(TerminalAllowList::kDefaultTerminalsPerAddress);
    std::vector<std::unique_ptr<TerminalConnection>> terminals;
    for (int32_t number = 1; number <= kUsableSlots; ++number)
        terminals.push_back(registerTerminal(number, loopbackHost(2 + (number - 1) / perAddress)));
    EXPECT_EQ(table().count, kUsableSlots);

    auto refused = connect(loopbackHost(100));
    refused->send("HELLO 5000\n");
    EXPECT_EQ(nextLine(*refused), "ERROR full");
    EXPECT_TRUE(closedByServer(*refused));
    // The slot just past the usable ones stays empty.
    EXPECT_EQ(table().terminals[kUsableSlots], 0);

    // Index 499 holds number 500, so the scan and its barcode agree.
    auto& middle = *terminals[499];
    middle.send("SCAN 500\n");
    sync(middle);
    EXPECT_EQ(takeAllScans(), (std::vector<TakenScan>{{500, "500"}}));

    terminals[99].reset();
    ASSERT_TRUE(waitUntil([&] { return table().count == kUsableSlots - 1; }));
    auto late = registerTerminal(5000, loopbackHost(100));
    // Number 100 sat in slot 99. Closing it lets the late terminal take that freed slot.
    EXPECT_EQ(table().terminals[99], 5000);

    terminals.clear();
    const auto log = stopServerAndReadLog();
    EXPECT_NE(log.find("HELLO 5000 from 127.0.0.100 refused: all 1022 places are taken"),
              std::string::npos)
        << log;
}

TEST_F(SessionTest, SilentConnectionsAreClosedAfterTheHelloTimeOut) {
    // The HELLO timeout is cut to 200 ms, so silent connections close quickly.
    startServer(std::chrono::milliseconds(200));
    auto silent = connect();
    auto chatty = connect();
    chatty->send("PING\n");
    EXPECT_EQ(nextLine(*chatty), "ERROR hello first");
    auto registered = registerTerminal(3);

    EXPECT_TRUE(closedByServer(*silent));
    EXPECT_TRUE(closedByServer(*chatty)) << "a refused line does not restart the time";
    // The registered terminal is not subject to that timeout.
    sync(*registered);
    EXPECT_EQ(table().count, 1);
}

TEST_F(SessionTest, OverlongLineClosesOnlyThatConnection) {
    // "SCAN ", kMaxLineLength - 6 digits and a CR add up to kMaxLineLength bytes before the LF.
    // The barcode expected is everything after "SCAN ".
    const std::string longest = "SCAN " + std::string(kMaxLineLength - 6, '1') + "\r";
    const struct {
        const char* name;
        std::string bytes;
        bool closes;
        std::vector<TakenScan> delivered;
    } cases[] = {
        {"1023 bytes with a CR", longest + "\n", false, {{1, longest.substr(5)}}},
        {"1024 bytes", "SCAN " + std::string(kMaxLineLength - 4, '2') + "\n", true, {}},
        {"1024 bytes still without LF", "SCAN " + std::string(kMaxLineLength - 4, '3'), true, {}},
        {"a scan, then a long line: the scan goes with the connection",
         "SCAN 4\n" + std::string(5000, '4'),
         true,
         {}},
    };
    auto bystander = registerTerminal(2);
    for (const auto& c : cases) {
        auto connection = registerTerminal(1);
        connection->send(c.bytes);
        if (c.closes) {
            EXPECT_TRUE(closedByServer(*connection)) << c.name;
            // Only the bystander remains registered once the over-long line has closed terminal
            // 1's connection.
            EXPECT_TRUE(waitUntil([&] { return table().count == 1; })) << c.name;
        } else {
            sync(*connection);
        }
        EXPECT_EQ(takeAllScans(), c.delivered) << c.name;
        // The bystander is still answered after every case.
        sync(*bystander);
    }
}

TEST_F(SessionTest, BinaryGarbageIsAnsweredLineByLine) {
    auto bystander = registerTerminal(2);
    auto connection = registerTerminal(1);
    // A fixed seed keeps the garbage the same on every run.
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<std::size_t> lineLength(0, kMaxLineLength);
    std::string garbage;
    const int lines = 200;
    for (int i = 0; i < lines; ++i) {
        // A leading 0xFF keeps every line clear of the commands.
        garbage += '\xFF';
        // Adds lineLength - 1 random bytes, or none when it draws 0 or 1. With the 0xFF and the
        // LF, a line is at most kMaxLineLength + 1 bytes.
        for (std::size_t n = lineLength(random); n > 1; --n) {
            const char c = static_cast<char>(byte(random));
            // A random LF becomes NUL, so each generated line stays one line and gets exactly one
            // answer.
            garbage += c == '\n' ? '\0' : c;
        }
        garbage += '\n';
    }
    connection->send(garbage);
    for (int i = 0; i < lines; ++i)
        ASSERT_EQ(nextLine(*connection), "ERROR unknown command") << "line " << i;
    sync(*connection);
    sync(*bystander);
    EXPECT_TRUE(takeAllScans().empty());
    // Neither the garbage terminal nor the bystander was dropped.
    EXPECT_EQ(table().count, 2);
}

TEST_F(SessionTest, HalfALineThenGoneDeliversNothing) {
    auto connection = registerTerminal(1);
    // No LF: the partial line is still unfinished when the connection goes.
    connection->send("SCAN 789");
    connection.reset();
    EXPECT_TRUE(waitUntil([&] { return table().count == 0; }));
    // Registering the same number again and syncing makes sure any leftover scan would already be
    // queued.
    auto next = registerTerminal(1);
    sync(*next);
    EXPECT_TRUE(takeAllScans().empty());
}

TEST_F(SessionTest, HundredsOfTerminalsAreServedTogether) {
    allowDescriptors(3 * kTerminalSlots);
    constexpr int32_t kCount = 300;
    std::vector<std::unique_ptr<TerminalConnection>> terminals;
    // Spread so that no address has more scans than its bound lets wait.
    for (int32_t number = 1; number <= kCount; ++number)
        terminals.push_back(connect(loopbackHost(1 + number % 10)));
    for (int32_t number = 1; number <= kCount; ++number)
        terminals[number - 1]->send("HELLO " + std::to_string(number) + "\nSCAN " +
                                    std::to_string(number) + "\n");
    for (int32_t number = 1; number <= kCount; ++number)
        ASSERT_EQ(nextLine(*terminals[number - 1]), "WELCOME " + std::to_string(number));
    for (auto& terminal : terminals)
        sync(*terminal);

    EXPECT_EQ(table().count, kCount);
    std::set<int32_t> scanned;
    for (const auto& scan : takeAllScans()) {
        // Each scan's barcode is its own number, so a scan credited to the wrong terminal would
        // show here.
        EXPECT_EQ(std::to_string(scan.terminal), scan.barcode);
        scanned.insert(scan.terminal);
    }
    EXPECT_EQ(scanned.size(), static_cast<std::size_t>(kCount));

    for (int32_t number = 1; number <= kCount; number += 2)
        terminals[number - 1].reset();
    ASSERT_TRUE(waitUntil([&] { return table().count == kCount / 2; }));
    for (int32_t number = 2; number <= kCount; number += 2)
        EXPECT_TRUE(server_->bEnviaVivo(number));
    for (int32_t number = 2; number <= kCount; number += 2)
        EXPECT_EQ(nextLine(*terminals[number - 1]), "ALIVE");
}

// A store behind one router: PorEndereco lets all of its terminals in, and only them.
TEST_F(SessionTest, ThousandTerminalsConnectingAtOnceFromOneAddressAreWelcomedAsPorEnderecoSays) {
    allowDescriptors(3 * kTerminalSlots);
    constexpr int32_t kCount = 1000;
    TerminalServerOptions options;
    // Raises the per-address limit to 1000, below the table's 1022 usable places.
    options.session.allowList =
        TerminalAllowList::parse({{"PorEndereco", std::to_string(kCount)}}).list;
    startServer(options);
    std::vector<std::unique_ptr<TerminalConnection>> terminals;
    for (int32_t number = 1; number <= kCount; ++number)
        terminals.push_back(connect());
    for (int32_t number = 1; number <= kCount; ++number)
        terminals[number - 1]->send("HELLO " + std::to_string(number) + "\n");
    for (int32_t number = 1; number <= kCount; ++number)
        ASSERT_EQ(nextLine(*terminals[number - 1]), "WELCOME " + std::to_string(number));
    // One more only once all are in: the server reads the connections in no set order.
    auto oneMore = connect();
    oneMore->send("HELLO " + std::to_string(kCount + 1) + "\n");
    EXPECT_EQ(nextLine(*oneMore), "ERROR full");
    EXPECT_EQ(table().count, kCount);
    registerTerminal(kCount + 2, loopbackHost(2));
}

// Packets to the host vanish, as when a terminal loses its power or its cable: what it is
// sent is never acknowledged, and it never closes its connection.
class UnreachableHost {
public:
    // A blackhole route in the local table for the single host makes its packets vanish.
    explicit UnreachableHost(const std::string& host)
        : route_("blackhole " + host + "/32 table local") {}
    ~UnreachableHost() {
        // Only a route this object added is removed.
        if (set_)
            std::system(("ip route del " + route_).c_str());
    }
    // Fails where it would reach beyond the test: a route of the machine's own network.
    ::testing::AssertionResult set() {
        // The interfaces of this process's network namespace, after two heading lines.
        std::ifstream devices("/proc/self/net/dev");
        std::string line;
        // Skips the two heading lines of /proc/self/net/dev.
        for (int heading = 0; heading < 2; ++heading)
            std::getline(devices, line);
        while (std::getline(devices, line)) {
            // The interface name is the text before ':', with the leading spaces removed.
            auto name = line.substr(0, line.find(':'));
            name.erase(0, name.find_first_not_of(' '));
            if (name != "lo")
                return ::testing::AssertionFailure()
                       << "a network besides loopback (" << name
                       << "): run inside a private network namespace (scripts/test.sh)";
        }
        // std::system returns 0 when the command succeeded.
        set_ = std::system(("ip route add " + route_).c_str()) == 0;
        if (!set_)
            return ::testing::AssertionFailure()
                   << "cannot add the route \"" << route_
                   << "\" (root inside a private network namespace and iproute2 needed)";
        return ::testing::AssertionSuccess();
    }

private:
    std::string route_;
    bool set_ = false;
};

TEST_F(SessionTest, VanishedTerminalFreesItsNumberOnceItsKeepAlivesGoUnacknowledged) {
    // Registered before the route is added, so registration itself works normally.
    auto vanishing = registerTerminal(5, loopbackHost(5));
    UnreachableHost unreachable(loopbackHost(5));
    ASSERT_TRUE(unreachable.set());
    const auto vanished = std::chrono::steady_clock::now();
    // The polling's keep-alives, once a second; twice the promised time at most.
    bool freed = false;
    // Up to 20 ticks, each sending one keep-alive and then checking every 100 ms for up to a
    // second: at most about 20 s in all.
    for (int tick = 0; tick < 20 && !freed; ++tick) {
        server_->bEnviaVivo(5);
        for (int wait = 0; wait < 10 && !freed; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            freed = table().count == 0;
        }
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - vanished);
    ASSERT_TRUE(freed) << "terminal 5 still connected " << seconds.count() << " s after vanishing";
    // Number 5 registers again from another address, so it was freed and not merely shown gone.
    registerTerminal(5, loopbackHost(6));

    vanishing.reset();
    const auto log = stopServerAndReadLog();
    // The log is expected to name the terminal and its address in the disconnect message.
    EXPECT_NE(log.find("terminal 5 (127.0.0.5) disconnected after"), std::string::npos) << log;
}

} // namespace
} // namespace precivox::test
