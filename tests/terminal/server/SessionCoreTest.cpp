// The session core on its own: no socket, its clock in the test's hands.
#include "SessionCore.h"

#include "ListenAddress.h"
#include "LogCapture.h"
#include "Protocol.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace precivox {
namespace {

using namespace std::chrono_literals;

// What a transport would write and whether it was told to close.
struct FakeSink final : ConnectionSink {
    // Keeps each line exactly as written, newline included, because the tests compare the whole
    // vector.
    void send(std::string_view line) override { lines.emplace_back(line); }
    // Keeps only the last ending. An empty optional means the core never asked this connection to
    // close.
    void close(Ending how) override { ending = how; }

    std::vector<std::string> lines;
    std::optional<Ending> ending;
};

// Pairs the id the core assigned with the sink that shows what the core wrote to it.
struct Peer {
    ConnectionId id;
    std::shared_ptr<FakeSink> sink;
};

// inet_pton stores the address in network byte order, so the value matches what a socket would
// report to the core.
uint32_t address(const char* dotted) {
    in_addr parsed{};
    inet_pton(AF_INET, dotted, &parsed);
    return parsed.s_addr;
}

class SessionCoreTest : public ::testing::Test {
protected:
    // Replaces the clock with one returning now_, so the core sees only the times the test sets.
    // This must run before any other helper, since core_ stays empty until it does.
    void start(SessionOptions options = {}) {
        options.clock = [this] { return now_; };
        core_.emplace(std::move(options));
    }

    // A refused open becomes a test failure and id 0, so a test can go on and report further
    // mismatches.
    Peer open(const char* from, Framing framing = Framing::Lines) {
        auto sink = std::make_shared<FakeSink>();
        const auto id = core_->open(address(from), sink, framing);
        EXPECT_TRUE(id.has_value()) << from;
        return {id.value_or(0), sink};
    }

    // The peer comes back registered, with the expected WELCOME as the last line written to it.
    Peer hello(int32_t number, const char* from) {
        auto peer = open(from);
        core_->received(peer.id, "HELLO " + std::to_string(number) + "\n");
        EXPECT_EQ(peer.sink->lines.back(), "WELCOME " + std::to_string(number) + "\n");
        return peer;
    }

    void scan(const Peer& peer, const std::string& barcode) {
        EXPECT_TRUE(core_->received(peer.id, "SCAN " + barcode + "\n"));
    }

    // Takes scans until takeScan returns nothing and renders each as "terminal:barcode", in the
    // order the core handed them out.
    std::vector<std::string> takeAll() {
        std::vector<std::string> taken;
        while (auto scan = core_->takeScan())
            taken.push_back(std::to_string(scan->terminal) + ":" + scan->barcode);
        return taken;
    }

    // The transport's timer going off at each deadline until `then`.
    void advanceTo(SessionClock::duration sinceStart) {
        // Acts like the transport's timer: it moves now_ to each deadline no later than the target
        // and calls expire there, so expiries happen at their own times and in order. With no
        // deadline left, nextDeadline is max and the loop ends, unless the target itself is max.
        const auto then = start_ + sinceStart;
        while (core_->nextDeadline() <= then) {
            now_ = core_->nextDeadline();
            core_->expire();
        }
        now_ = then;
    }

    // Every test time is given as an offset from this point. advanceTo takes durations since it.
    const SessionClock::time_point start_ = SessionClock::time_point() + 1h;
    // Changes only when a test assigns it or advanceTo runs.
    SessionClock::time_point now_ = start_;
    // Left empty so a test can fill SessionOptions before start builds the core.
    std::optional<SessionCore> core_;
};

TEST_F(SessionCoreTest, ConnectionsBeforeHelloFollowTheCoresDeadlines) {
    SessionOptions options;
    options.pending.silentPerAddress = 1;
    start(options);
    const auto first = open("10.0.0.1");
    now_ = start_ + 1s;
    const auto second = open("10.0.0.1");
    const auto refused = open("10.0.0.3");
    core_->received(refused.id, "HELLO 0\n");
    const auto registered = hello(7, "10.0.0.4");
    // At t = 1 s the earliest pending deadline is 1 s ahead, even though the first connection
    // opened at t = 0.
    EXPECT_EQ(core_->nextDeadline(), start_ + 2s);

    advanceTo(2500ms);
    // First is still open at 2.5 s and ended by 3 s, which is 2 s after the second connection from
    // the same address arrived.
    EXPECT_FALSE(first.sink->ending) << "silent, and the only one of its address";
    advanceTo(3s);
    EXPECT_EQ(first.sink->ending, Ending::Now) << "a second silent one from its address";
    EXPECT_EQ(refused.sink->lines, std::vector<std::string>{"ERROR bad terminal number\n"});
    EXPECT_EQ(refused.sink->ending, Ending::Now) << "its ERROR never written, it goes all the same";
    advanceTo(11s - 1ms);
    EXPECT_FALSE(second.sink->ending);
    // Second opened at 1 s and ends exactly at 11 s, 10 s later. At 1 ms earlier it is still open.
    advanceTo(11s);
    EXPECT_EQ(second.sink->ending, Ending::Now) << "no HELLO within 10 s";
    // Once no unregistered connection remains, no deadline remains either. The registered terminal
    // then lasts a full hour untouched.
    EXPECT_EQ(core_->nextDeadline(), SessionClock::time_point::max());
    advanceTo(1h);
    EXPECT_FALSE(registered.sink->ending);
}

// The transport of a screen: one message, one line.
TEST_F(SessionCoreTest, MessagesAreLinesOfTheirOwn) {
    start();
    // With message framing, each received call is one whole line without its newline, yet replies
    // still end in "\n".
    const auto screen = open("10.0.0.1", Framing::Messages);
    EXPECT_TRUE(core_->received(screen.id, "HELLO 3"));
    EXPECT_TRUE(core_->received(screen.id, "SCAN 12"));
    EXPECT_EQ(screen.sink->lines, std::vector<std::string>{"WELCOME 3\n"});
    EXPECT_EQ(takeAll(), std::vector<std::string>{"3:12"});
    // One byte more than the line limit allows gets false from received and ends the screen at
    // once. Its registration goes with it, as the empty snapshot shows.
    EXPECT_FALSE(core_->received(screen.id, "SCAN " + std::string(kMaxLineLength, '1')));
    EXPECT_EQ(screen.sink->ending, Ending::Now);
    TTabConectados table;
    core_->snapshot(table);
    EXPECT_EQ(table.count, 0);
}

// What a screen's transport could not turn into a line, at any stage: answered, bounded.
TEST_F(SessionCoreTest, BadTextIsAnsweredAsUnsentOutput) {
    SessionOptions options;
    options.unsentOutput = 40;
    start(options);
    const auto screen = open("10.0.0.1", Framing::Messages);
    // Answered even before HELLO, and the connection stays.
    core_->badText(screen.id);
    EXPECT_EQ(screen.sink->lines, std::vector<std::string>{"ERROR bad text\n"});
    EXPECT_TRUE(core_->received(screen.id, "HELLO 3"));
    core_->badText(screen.id);
    EXPECT_EQ(screen.sink->lines.back(), "ERROR bad text\n");
    // The sink never reports anything written, so unsent output adds up: 15 + 10 + 15 = 40 bytes,
    // exactly the bound, still keeps the screen open.
    EXPECT_FALSE(screen.sink->ending);
    core_->badText(screen.id); // 15 + 10 + 15 + 15 bytes unread
    EXPECT_EQ(screen.sink->ending, Ending::Now);
}

// Requests of a screens listener are no connections of the core: the same rules, asked.
TEST_F(SessionCoreTest, PeersOutsideTheCoreAreAskedOfTheSameAllowList) {
    SessionOptions options;
    options.allowList =
        TerminalAllowList::parse({{"Permitidos", "10.0.0.0/24"}, {"7", "10.0.0.57"}}).list;
    start(options);
    test::LogCapture log;
    EXPECT_TRUE(core_->admitsAddress(address("10.0.0.9")));
    EXPECT_FALSE(core_->admitsAddress(address("10.0.1.9")));
    // The same refusal again adds nothing to the log, which holds exactly one line for 10.0.1.9.
    EXPECT_FALSE(core_->admitsAddress(address("10.0.1.9")));
    EXPECT_TRUE(core_->admitsTerminal(7, address("10.0.0.57")));
    // Terminal 8 has no binding, so any permitted address may register it. Terminal 7 is refused
    // from any address but its own.
    EXPECT_TRUE(core_->admitsTerminal(8, address("10.0.0.9")));
    EXPECT_FALSE(core_->admitsTerminal(7, address("10.0.0.9")));
    EXPECT_EQ(log.text(),
              "precivox terminal server: connection from 10.0.1.9 refused: not in Permitidos "
              "(said once a minute per address)\n"
              "precivox terminal server: request for terminal 7 from 10.0.0.9 refused: the "
              "terminal is bound to another address (said once a minute per address)\n");
}

TEST_F(SessionCoreTest, UnsentOutputIsBoundedUntilWritten) {
    SessionOptions options;
    options.unsentOutput = 20;
    start(options);
    const auto terminal = hello(1, "10.0.0.1"); // "WELCOME 1\n": 10 bytes
    // Marks the 10 bytes of WELCOME as written, so the count below starts from zero.
    core_->written(terminal.id, 10);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(core_->send(1, "ALIVE\n")) << i;
    // Three ALIVE lines of 6 bytes each.
    EXPECT_EQ(core_->unsentBytes(1), 18u);
    // 18 - 6 leaves 12. One more line makes 18, and the next would make 24, which is past 20.
    core_->written(terminal.id, 6);
    EXPECT_TRUE(core_->send(1, "ALIVE\n"));
    EXPECT_FALSE(core_->send(1, "ALIVE\n")) << "24 bytes would wait";
    EXPECT_EQ(terminal.sink->ending, Ending::Now);
    // Ending the terminal discards its queue: nothing is reported unsent, and later sends fail.
    EXPECT_EQ(core_->unsentBytes(1), 0u);
    EXPECT_FALSE(core_->send(1, "ALIVE\n"));
}

TEST_F(SessionCoreTest, TurnsGoToTheAddressServedLeastRecently) {
    start();
    const auto a = hello(1, "10.0.0.1");
    const auto b = hello(2, "10.0.0.2");
    const auto c = hello(3, "10.0.0.3");
    scan(a, "a1");
    scan(a, "a2");
    scan(b, "b1");
    scan(c, "c1");
    // All three addresses start unserved, and a's first scan came first. After one scan from each
    // address, a is served again.
    EXPECT_EQ(takeAll(), (std::vector<std::string>{"1:a1", "2:b1", "3:c1", "1:a2"}));

    // b was served least recently, then c, then a. A host that lets its queue run dry or
    // reconnects does not come back as never served.
    scan(a, "a3");
    scan(b, "b2");
    scan(b, "b3");
    EXPECT_EQ(core_->takeScan()->barcode, "b2");
    // Closing a drops its queued a3, which never shows up among the scans taken below.
    core_->closed(a.id);
    const auto again = hello(1, "10.0.0.1");
    scan(again, "a4");
    scan(c, "c2");
    EXPECT_EQ(takeAll(), (std::vector<std::string>{"3:c2", "1:a4", "2:b3"}));
}

TEST_F(SessionCoreTest, DescriptorsLeftToTheProgramBoundTheConnections) {
    SessionOptions options;
    // Room for 3 connections in all: registered, older and newer fill it.
    options.connections = 3;
    start(options);
    test::LogCapture log;
    const auto registered = hello(1, "10.0.0.1");
    const auto older = open("10.0.0.2");
    const auto newer = open("10.0.0.2");
    // Opening a fourth connection closes the oldest connection still waiting for HELLO, not the
    // registered one.
    const auto newcomer = open("10.0.0.3");
    EXPECT_EQ(older.sink->ending, Ending::Now) << "the oldest waiting for its HELLO makes room";
    EXPECT_FALSE(newer.sink->ending);
    // Tells the core the transport has finished closing; the expected log shows this frees the
    // place older held.
    core_->closed(older.id);
    core_->received(newer.id, "HELLO 2\n");
    core_->received(newcomer.id, "HELLO 3\n");
    // All three places now hold registered terminals, so there is nothing to close. The open is
    // refused and logged once.
    EXPECT_FALSE(core_->open(address("10.0.0.4"), std::make_shared<FakeSink>()))
        << "none left to close";
    EXPECT_EQ(log.text(), "precivox terminal server: connection from 10.0.0.4 refused: no "
                          "descriptor left for it (said once a minute per address)\n");
    core_->closed(registered.id);
    // Closing a registered terminal frees a place for the address that was refused.
    EXPECT_TRUE(core_->open(address("10.0.0.4"), std::make_shared<FakeSink>()));
}

// What the program's history hears of the terminals: each registration and each departure,
// whoever ended the connection, with the address; and the scans that went with it.
TEST_F(SessionCoreTest, TellsEachRegistrationAndDepartureWithTheAddress) {
    std::vector<std::string> changes;
    SessionOptions options;
    options.presenceChanged = [&](const PresenceChange& change) {
        // The change carries a wall-clock time, expected to be within 5 s of when the hook runs.
        const auto age = std::chrono::system_clock::now() - change.at;
        EXPECT_TRUE(age >= 0s && age < 5s);
        changes.push_back(std::string(change.kind == PresenceChange::Kind::registered ? "+" : "-") +
                          std::to_string(change.terminal) + "@" + formatIpv4(change.address));
    };
    start(options);
    const auto first = hello(1, "10.0.0.1");
    scan(first, "waiting");
    // The same number from the same address replaces the first connection. The hook hears first's
    // departure, then the new registration, and first's queued scan is dropped.
    const auto restarted = hello(1, "10.0.0.1");
    const auto elsewhere = open("10.0.0.2");
    core_->received(elsewhere.id, "HELLO 1\n"); // refused: the number is in use
    EXPECT_EQ(core_->addressOf(1), address("10.0.0.1"));
    const auto second = hello(2, "10.0.0.3");
    core_->closed(second.id);
    core_->closed(restarted.id);
    // First was already replaced, so its close adds nothing: the list ends with restarted's
    // departure.
    core_->closed(first.id);

    EXPECT_EQ(changes, (std::vector<std::string>{"+1@10.0.0.1", "-1@10.0.0.1", "+1@10.0.0.1",
                                                 "+2@10.0.0.3", "-2@10.0.0.3", "-1@10.0.0.1"}));
    // The scan lost in the replacement is handed back with the address it came from.
    const auto dropped = core_->takeDroppedScans();
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].barcode, "waiting");
    EXPECT_EQ(formatIpv4(dropped[0].address), "10.0.0.1");
    // No address is left for 1 once its last connection is closed.
    EXPECT_EQ(core_->addressOf(1), std::nullopt);
}

} // namespace
} // namespace precivox
