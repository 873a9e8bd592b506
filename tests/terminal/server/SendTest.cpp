/*
 * Tests that the terminal server's send calls reach a registered terminal as protocol lines, using
 * the shared fixture to register loopback connections, read their lines and snapshot the
 * connected-terminals table. Each send is checked twice: by the call's return value, and by the
 * next line the terminal reads on its connection. The cases cover how each message is formatted,
 * sends to numbers with no connection, dropping a terminal whose unsent output passes a bound, and
 * send calls from a second thread while terminals connect and leave.
 */
#include "TerminalServerFixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace precivox::test {
namespace {

using SendTest = TerminalServerTest;

// A text buffer as the program hands it over: 101 bytes, the size argument 100.
struct TextBuffer {
    // Zero-fills first and then copies at most 101 bytes. A text of 101 or more bytes therefore
    // leaves no terminating zero, and only the size argument of 100 bounds what the server reads.
    explicit TextBuffer(std::string_view text) {
        // Shorter texts end up zero-terminated this way: "22,50" leaves bytes 5 to 100 at zero.
        std::memset(bytes, 0, sizeof bytes);
        std::memcpy(bytes, text.data(), std::min(text.size(), sizeof bytes));
    }
    // One byte past the size argument, so a test can place a byte there that the server must not
    // read.
    char bytes[101];
};

TEST_F(SendTest, AnswersReachTheTerminalAsLines) {
    auto connection = registerTerminal(7);
    // Sends to terminal 7 and passes 100 as the size of both texts.
    const auto price = [&](std::string_view description, std::string_view text) {
        TextBuffer d(description), p(text);
        return server_->bSendProdPrice(7, d.bytes, 100, p.bytes, 100);
    };
    TConfigTerminal config{};
    config.terminal = 7;
    std::strcpy(config.server, "192.168.0.3");
    std::strcpy(config.client, "192.168.0.50");
    std::strcpy(config.mask, "255.255.255.0");
    // The expected SETCONFIG line carries 21 of these 'T's, so the server is expected to stop
    // after that many bytes even though no zero byte ends the field.
    std::memset(config.texts[0], 'T', sizeof config.texts[0]); // no zero byte
    // The tab inside the text is expected to reach the terminal as a space, while the 0xC7 byte
    // passes through unchanged.
    std::strcpy(config.texts[1], "PRE\xC7O\tBAIXO");
    config.displayTime = 255;

    // All cases run in order on one connection. A missing or extra line would therefore shift
    // every comparison after it. In the SETCONFIG case the texts left empty by the
    // zero-initialised record give the empty fields before the display time of 255.
    const struct {
        const char* name;
        std::function<bool()> send;
        std::string line;
    } cases[] = {
        {"price", [&] { return price("ARROZ TIPO 1 5KG", "22,50"); },
         "PRICE ARROZ TIPO 1 5KG\t22,50"},
        {"empty description", [&] { return price("", "9,50"); }, "PRICE \t9,50"},
        {"framing bytes in texts", [&] { return price("A\tB\nC\rD", "1\n"); }, "PRICE A B C D\t1 "},
        {"texts read no further than the size", [&] { return price(std::string(101, 'D'), "1"); },
         "PRICE " + std::string(100, 'D') + "\t1"},
        {"not found", [&] { return server_->bSendProdNotFound(7); }, "NOTFOUND"},
        {"keep-alive", [&] { return server_->bEnviaVivo(7); }, "ALIVE"},
        {"configuration request", [&] { return server_->bPedeConfig(7); }, "GETCONFIG"},
        {"configuration", [&] { return server_->bMandaConfig(&config); },
         "SETCONFIG 192.168.0.3\t192.168.0.50\t255.255.255.0\t" + std::string(21, 'T') +
             "\tPRE\xC7O BAIXO\t\t\t255"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.send()) << c.name;
        // Expected translations include "A\tB\nC\rD" becoming "A B C D" and "1\n" becoming "1 ":
        // tab, LF and CR each become a space, so a text can neither end the line nor split a
        // field. A 101-byte description keeps only its first 100 bytes.
        EXPECT_EQ(nextLine(*connection), c.line) << c.name;
    }
}

// Only terminal 7 is registered. Every call below names another number or passes no record, and
// each is expected to return false.
TEST_F(SendTest, SendsToTerminalsNotConnectedAreDropped) {
    auto connection = registerTerminal(7);
    TextBuffer text("X");
    TConfigTerminal config{};
    config.terminal = 8;
    EXPECT_FALSE(server_->bSendProdPrice(8, text.bytes, 100, text.bytes, 100));
    EXPECT_FALSE(server_->bSendProdNotFound(8));
    // Zero and negative numbers are expected to be refused even though slots that are empty hold
    // zero.
    EXPECT_FALSE(server_->bEnviaVivo(0));
    EXPECT_FALSE(server_->bPedeConfig(-1));
    EXPECT_FALSE(server_->bMandaConfig(&config));
    EXPECT_FALSE(server_->bMandaConfig(nullptr));
    sync(*connection); // nothing else arrived before the answer to SYNC
}

// Terminal 1 is never read. Its kernel buffers fill up, and after that the server's own queue for
// it grows until a send finds it past the bound. That send returns false and the terminal is
// dropped.
TEST_F(SendTest, TerminalThatReadsNothingIsDisconnected) {
    auto stalled = registerTerminal(1);
    auto reader = registerTerminal(2);
    TextBuffer description(std::string(100, 'D')), price(std::string(100, 'P'));
    // Kernel buffers take a few megabytes before the server's own output piles up.
    constexpr int kAttempts = 500'000;
    // kBound is the expected limit on unsent bytes. kLine is one price line: 6 bytes of "PRICE ",
    // 100 of description, a tab and 100 of price make 207.
    constexpr std::size_t kBound = 64 * 1024, kLine = 207;
    int sent = 0;
    std::size_t peak = 0;
    while (sent < kAttempts &&
           server_->bSendProdPrice(1, description.bytes, 100, price.bytes, 100)) {
        ++sent;
        // The peak must land within one line below the bound, that is above 65536 - 207 = 65329
        // and at most 65536. This shows the queue filled up to the limit and never went past it.
        peak = std::max(peak, server_->unsentBytes(1));
    }
    ASSERT_LT(sent, kAttempts) << "never disconnected";
    EXPECT_LE(peak, kBound);
    EXPECT_GT(peak, kBound - kLine) << "cut off before its output reached the bound";
    // Terminal 1 held slot 0. The slot is checked right after the failing call returns, with no
    // waiting.
    EXPECT_EQ(table().terminals[0], 0) << "slot freed at once";
    EXPECT_FALSE(server_->bEnviaVivo(1));

    // Dropping the stalled terminal must leave the other one served.
    ASSERT_TRUE(server_->bEnviaVivo(2));
    EXPECT_EQ(nextLine(*reader), "ALIVE");
    EXPECT_TRUE(closedByServer(*stalled));
}

// Reads until `wanted`, the lines before it being whole lines of the other thread's calls
// below; false at any other line or when none comes.
bool readsAmidTheOtherThread(TerminalConnection& connection, const std::string& wanted) {
    // Reads lines until the wanted one arrives. Every line before it must be one the caller thread
    // below can produce whole, so a line torn by two writers interleaving fails the test here.
    for (;;) {
        const std::string line = nextLine(connection);
        if (line == wanted)
            return true;
        // These are the three shapes the caller thread sends, with "X" as both texts.
        if (line != "ALIVE" && line != "PRICE X\tX" && !line.starts_with("SETCONFIG ")) {
            ADD_FAILURE() << "line before " << wanted << ": " << line;
            return false;
        }
    }
}

// One thread keeps sending to whatever the table shows while the main thread registers and drops
// terminals, so sends race with registration and departure.
TEST_F(SendTest, CallsFromAnotherThreadWhileTerminalsComeAndGo) {
    std::atomic<bool> done = false;
    std::thread caller([&] {
        TextBuffer text("X");
        TTabConectados snapshot;
        TConfigTerminal config{};
        TConfigTerminal* record = &config;
        while (!done) {
            // Only the first 8 slots are walked below. Empty slots hold 0, so those calls also
            // exercise refused numbers, and a terminal can leave between the snapshot and the
            // send.
            server_->GetTabConectados(1, &snapshot);
            for (int slot = 0; slot < 8; ++slot) {
                // The config record is addressed to the same number as the other two calls of this
                // slot.
                config.terminal = snapshot.terminals[slot];
                server_->bEnviaVivo(snapshot.terminals[slot]);
                server_->bSendProdPrice(snapshot.terminals[slot], text.bytes, 100, text.bytes, 100);
                server_->bMandaConfig(&config);
            }
            // Also drains the configurations and scans that the main thread's CONFIG and SCAN
            // lines produce, so these queues are read while connections open and close.
            server_->bReceiveConfig(&record);
            takeAllScans();
            // Unthrottled, this thread outruns the reader and trips the 64 KiB limit.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // Numbers 1 to 3 take turns. Each round's connection is destroyed at the end of the loop body,
    // so terminals keep arriving and leaving under the caller thread.
    for (int round = 0; round < 50; ++round) {
        auto connection = registerTerminal(1 + round % 3);
        // A valid SCAN and CONFIG get no reply. The answer to SYNC, "ERROR unknown command",
        // therefore marks the end, and only the caller thread's lines may come before it.
        connection->send("SCAN 1\nCONFIG a\tb\tc\td\te\tf\tg\t1\nSYNC\n");
        EXPECT_TRUE(readsAmidTheOtherThread(*connection, "ERROR unknown command"))
            << "round " << round;
    }
    // The other thread's calls reach a terminal that stays.
    auto staying = registerTerminal(4);
    EXPECT_TRUE(readsAmidTheOtherThread(*staying, "ALIVE"));
    // Set only after the last check, so the caller thread runs for the whole test. join must
    // follow before the fixture's server goes away.
    done = true;
    caller.join();
}

} // namespace
} // namespace precivox::test
