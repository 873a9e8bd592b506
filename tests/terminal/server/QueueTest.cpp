/*
 * Checks the server's incoming queues through the polling API. It covers the layout of
 * `bReceiveBarcode`'s buffer, arrival order across terminals, the limits of eight waiting scans
 * per terminal and 1024 overall with their log lines, and `bReceiveConfig`. `bReceiveConfig` keeps
 * only the newest configuration reply of each terminal and copies it into the caller's record.
 * Every send is followed by `sync` on that connection before the queues are read.
 */
#include "TerminalServerFixture.h"
#include "TerminalTables.h"

#include <cstring>

namespace precivox::test {
namespace {

using QueueTest = TerminalServerTest;

TEST_F(QueueTest, BarcodeBufferHoldsTheScanAsZeroTerminatedText) {
    const struct {
        std::string line;
        std::string barcode;
    } cases[] = {
        {"SCAN 7891234567895\n", "7891234567895"},
        {"SCAN 123\r\n", "123\r"},
        {"SCAN  7 \n", " 7 "},
        {"SCAN \n", ""},
        {"SCAN\n", ""},
        {"SCAN\r\n", ""},
        {"SCAN CAF\xC9\n", "CAF\xC9"},
    };
    auto connection = registerTerminal(31);
    for (const auto& c : cases) {
        connection->send(c.line);
        sync(*connection);
        int32_t terminal = 0;
        // Starting from -1 shows the call really writes 0 to this argument.
        int32_t unused = -1;
        const uint8_t* buffer = nullptr;
        int32_t length = -1;
        ASSERT_TRUE(server_->bReceiveBarcode(terminal, unused, buffer, length)) << c.line;
        EXPECT_EQ(terminal, 31);
        EXPECT_EQ(unused, 0);
        ASSERT_EQ(length, static_cast<int32_t>(c.barcode.size())) << c.line;
        // The barcode sits between a leading zero byte and a terminating zero, so `buffer[1 +
        // length]` is readable and zero.
        EXPECT_EQ(buffer[0], 0);
        EXPECT_EQ(std::memcmp(buffer + 1, c.barcode.data(), c.barcode.size()), 0) << c.line;
        EXPECT_EQ(buffer[1 + length], 0) << c.line;
        // Each SCAN line queues exactly one scan.
        EXPECT_FALSE(server_->bReceiveBarcode(terminal, unused, buffer, length));
    }
}

TEST_F(QueueTest, ScansComeInArrivalOrderOverAllTerminals) {
    auto one = registerTerminal(1);
    auto two = registerTerminal(2);
    one->send("SCAN a\n");
    sync(*one);
    two->send("SCAN b\n");
    sync(*two);
    one->send("SCAN c\n");
    sync(*one);
    EXPECT_EQ(takeAllScans(), (std::vector<TakenScan>{{1, "a"}, {2, "b"}, {1, "c"}}));
}

TEST_F(QueueTest, TerminalHasAtMostEightScansWaiting) {
    auto busy = registerTerminal(1);
    auto quiet = registerTerminal(2);
    std::string scans;
    // Ten scans against a limit of eight: 9 and 10 are dropped and logged, while terminal 2 is
    // unaffected.
    for (int i = 1; i <= 10; ++i)
        scans += "SCAN " + std::to_string(i) + "\n";
    busy->send(scans);
    sync(*busy);
    quiet->send("SCAN q\n");
    sync(*quiet);

    std::vector<TakenScan> expected;
    for (int i = 1; i <= 8; ++i)
        expected.push_back({1, std::to_string(i)});
    expected.push_back({2, "q"});
    EXPECT_EQ(takeAllScans(), expected);

    busy->send("SCAN 11\n");
    sync(*busy);
    EXPECT_EQ(takeAllScans(), (std::vector<TakenScan>{{1, "11"}})) << "room again once taken";

    const auto log = stopServerAndReadLog();
    EXPECT_NE(log.find("scan of terminal 1 dropped: 8 of its scans already waiting\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("terminal 2"), std::string::npos) << log;
}

TEST_F(QueueTest, WholeQueueHoldsAtMost1024Scans) {
    allowDescriptors(3 * kTerminalSlots);
    const ScanLimits limits;
    // 1024 / 8 + 1 = 129 terminals. The first 128 fill the whole queue, so the 129th's scans are
    // dropped for the total limit, and the log names terminal 129.
    const auto kTerminals = static_cast<int32_t>(limits.total / limits.perTerminal + 1);
    // As many per address as its own bound lets wait.
    const auto perAddress = static_cast<int32_t>(limits.perAddress / limits.perTerminal);
    std::vector<std::unique_ptr<TerminalConnection>> terminals;
    for (int32_t number = 1; number <= kTerminals; ++number) {
        terminals.push_back(registerTerminal(number, loopbackHost(1 + (number - 1) / perAddress)));
        std::string scans;
        for (std::size_t i = 0; i < limits.perTerminal; ++i)
            scans += "SCAN " + std::to_string(number) + "\n";
        terminals.back()->send(scans);
        sync(*terminals.back());
    }
    const auto scans = takeAllScans();
    ASSERT_EQ(scans.size(), limits.total);
    EXPECT_EQ(scans.front(), (TakenScan{1, "1"}));
    EXPECT_EQ(scans.back(), (TakenScan{kTerminals - 1, std::to_string(kTerminals - 1)}));

    // Once the queue is drained, the last terminal has room again.
    terminals.back()->send("SCAN again\n");
    sync(*terminals.back());
    EXPECT_EQ(takeAllScans(), (std::vector<TakenScan>{{kTerminals, "again"}}));

    const auto log = stopServerAndReadLog();
    EXPECT_NE(log.find("scan of terminal 129 dropped: 1024 scans already waiting\n"),
              std::string::npos)
        << log;
}

TEST_F(QueueTest, ConfigReplyFillsTheCallersRecord) {
    auto connection = registerTerminal(12);
    ASSERT_TRUE(server_->bPedeConfig(12));
    EXPECT_EQ(nextLine(*connection), "GETCONFIG");
    connection->send("CONFIG 192.168.0.3\t192.168.0.50\t255.255.255.0\tLINHA UM\t"
                     "123456789012345678901234\t\t\t200\r\n");
    sync(*connection);

    uint8_t block[sizeof(TConfigTerminal)];
    // The 0xAA fill shows any byte the copy left unwritten. The copy must also go into the
    // caller's block and not replace the pointer.
    std::memset(block, 0xAA, sizeof block);
    auto* record = reinterpret_cast<TConfigTerminal*>(block);
    auto* const given = record;
    ASSERT_TRUE(server_->bReceiveConfig(&record));
    EXPECT_EQ(record, given) << "the pointer is not replaced";

    int32_t terminal;
    std::memcpy(&terminal, block, sizeof terminal);
    EXPECT_EQ(terminal, 12);
    const auto field = [&](std::size_t offset) {
        return std::string(reinterpret_cast<const char*>(block) + offset, kTerminalTextField);
    };
    const auto padded = [](std::string text) {
        text.resize(kTerminalTextField, '\0');
        return text;
    };
    EXPECT_EQ(field(4), padded("192.168.0.3"));
    EXPECT_EQ(field(26), padded("192.168.0.50"));
    EXPECT_EQ(field(48), padded("255.255.255.0"));
    EXPECT_EQ(field(70), padded("LINHA UM"));
    // The 24-digit text is cut to 21 bytes.
    EXPECT_EQ(field(92), padded("123456789012345678901"));
    EXPECT_EQ(field(114), padded(""));
    EXPECT_EQ(field(136), padded(""));
    EXPECT_EQ(block[158], 200);

    EXPECT_FALSE(server_->bReceiveConfig(&record));
    // A null pointer yields false.
    EXPECT_FALSE(server_->bReceiveConfig(nullptr));
}

TEST_F(QueueTest, EachTerminalHasOneReplyWaitingTheNewest) {
    const auto reply = [](const std::string& text) {
        return "CONFIG s\tc\tm\t" + text + "\t\t\t\t1\n";
    };
    auto five = registerTerminal(5);
    auto six = registerTerminal(6);
    five->send(reply("5a"));
    sync(*five);
    six->send(reply("6a"));
    sync(*six);
    // 5b and then 5c replace 5a. The replacement takes the place in the order of its own arrival,
    // so 6a comes out before 5c.
    five->send(reply("5b") + reply("5c"));
    sync(*five);

    TConfigTerminal block;
    TConfigTerminal* record = &block;
    std::vector<std::string> taken;
    while (server_->bReceiveConfig(&record))
        taken.push_back(std::to_string(block.terminal) + ":" + block.texts[0]);
    EXPECT_EQ(taken, (std::vector<std::string>{"6:6a", "5:5c"})) << "the newest, in its order";

    five->send(reply("5d"));
    six->send(reply("6b"));
    sync(*five);
    sync(*six);
    // Closing terminal 6 discards its waiting reply 6b. Waiting for the table to show one terminal
    // makes sure the server has handled the close.
    six.reset();
    ASSERT_TRUE(waitUntil([&] { return table().count == 1; }));
    ASSERT_TRUE(server_->bReceiveConfig(&record));
    EXPECT_STREQ(block.texts[0], "5d") << "the reply of a closed connection is gone";
    EXPECT_FALSE(server_->bReceiveConfig(&record));

    const auto log = stopServerAndReadLog();
    EXPECT_NE(log.find("configuration of terminal 5 dropped: a newer one from it takes its place"),
              std::string::npos)
        << log;
}

} // namespace
} // namespace precivox::test
