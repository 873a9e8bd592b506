/*
 * Checks that the terminal server keeps serving well-behaved terminals while others flood it,
 * never read, send random bytes or connect and leave in large numbers, and that none of this
 * leaves descriptors or heap memory behind. Each test drives real connections against the
 * fixture's `server_` and reads the queues through the same polling calls a caller would use.
 * `openDescriptors` and `heapInUse` take a baseline before the hostile traffic. That baseline is
 * compared afterwards inside `waitUntil`, because the server's I/O thread releases resources on
 * its own schedule.
 */
#include "TerminalServerFixture.h"
#include "TerminalTables.h"

#include <atomic>
#include <filesystem>
#include <malloc.h>
#include <random>
#include <thread>

namespace precivox::test {
namespace {

using HostileTerminalTest = TerminalServerTest;

std::size_t openDescriptors() {
    // Only differences between two counts are used, so whatever the directory listing itself holds
    // open cancels out.
    const std::filesystem::directory_iterator entries("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

// Under a sanitizer the memory comes from its own allocator, which glibc's figures miss.
std::size_t heapInUse() {
    return __sanitizer_get_current_allocated_bytes();
}
#else
std::size_t heapInUse() {
    // `uordblks` is the number of bytes in chunks glibc's malloc has handed out, so only the
    // growth between two readings means anything.
    return mallinfo2().uordblks;
}
#endif

std::string repeated(std::string_view line, int times) {
    std::string lines;
    for (int i = 0; i < times; ++i)
        lines += line;
    return lines;
}

// Takes scans as the polling would until one of `terminal` comes; the others taken on
// the way are counted.
std::optional<std::string> takeScansUntil(TerminalServer& server, int32_t terminal, int& others) {
    std::optional<std::string> barcode;
    waitUntil([&] {
        int32_t from = 0, unused = 0, length = 0;
        const uint8_t* buffer = nullptr;
        // Drains every scan already queued in one attempt. It stops as soon as the wanted
        // terminal's scan is taken and leaves any later scans queued for the next call.
        while (server.bReceiveBarcode(from, unused, buffer, length)) {
            if (from == terminal) {
                // The buffer starts with a zero byte and the barcode's `length` bytes follow it,
                // which is why the text is read from offset 1.
                barcode.emplace(reinterpret_cast<const char*>(buffer) + 1, length);
                return true;
            }
            ++others;
        }
        return false;
    });
    // Empty when `waitUntil` gives up before the terminal's scan shows up.
    return barcode;
}

TEST_F(HostileTerminalTest, FloodIsLoggedOnceWhenItBeginsAndOnceWhenItEnds) {
    auto flooder = registerTerminal(1);
    // 10 000 scans against a limit of 8 waiting leaves 9992 dropped. Of the 500 configurations
    // only the newest is kept, so 499 are dropped. The expected log states these numbers.
    flooder->send(repeated("SCAN F\n", 10'000) + repeated("CONFIG a\tb\tc\td\te\tf\tg\t1\n", 500));
    sync(*flooder);
    EXPECT_EQ(takeAllScans().size(), ScanLimits().perTerminal);
    TConfigTerminal block;
    TConfigTerminal* record = &block;
    // Takes the one configuration that was kept, so the next one is accepted rather than counted
    // as replacing it.
    while (server_->bReceiveConfig(&record)) {
    }
    // The first scan and configuration accepted after the flood end both runs of drops, and that
    // is what writes the two "in a row" summary lines.
    flooder->send("SCAN G\nCONFIG a\tb\tc\td\te\tf\tg\t1\n");
    sync(*flooder);
    EXPECT_EQ(takeAllScans(), (std::vector<TakenScan>{{1, "G"}}));

    auto log = stopServerAndReadLog();
    log.erase(0, log.find('\n') + 1); // the line saying where it listened
    EXPECT_EQ(log,
              "precivox terminal server: scan of terminal 1 dropped: 8 of its scans already "
              "waiting\n"
              "precivox terminal server: configuration of terminal 1 dropped: a newer one from it "
              "takes its place\n"
              "precivox terminal server: terminal 1: 9992 scans dropped in a row\n"
              "precivox terminal server: terminal 1: 499 configurations dropped in a row\n");
}

TEST_F(HostileTerminalTest, FloodingTerminalCannotStarveTheOthers) {
    // A second terminal whose scans must never wait behind more than the flooder's per-terminal
    // limit.
    auto flooder = registerTerminal(1);
    auto quiet = registerTerminal(2);
    std::atomic<bool> flooding = true;
    // `std::jthread` joins when it goes out of scope, so `flooding` has to be cleared first or the
    // test never ends.
    std::jthread flood([&] {
        const std::string scans = repeated("SCAN F\n", 1000);
        while (flooding)
            flooder->send(scans);
    });
    // Whatever the flooder sends, at most eight of its scans wait ahead of another's.
    for (int round = 0; round < 50; ++round) {
        quiet->send("SCAN " + std::to_string(round) + "\n");
        sync(*quiet);
        int ahead = 0;
        EXPECT_EQ(takeScansUntil(*server_, 2, ahead), std::to_string(round));
        // `ahead` counts the flooder's scans taken before the quiet terminal's scan. Since the
        // flooder can hold at most `perTerminal` waiting scans, the count stays within that bound
        // however fast it sends.
        EXPECT_LE(ahead, static_cast<int>(ScanLimits().perTerminal)) << "round " << round;
    }
    flooding = false;
}

TEST_F(HostileTerminalTest, TerminalThatReadsNothingDelaysNoOneElse) {
    auto stalled = registerTerminal(1);
    auto reader = registerTerminal(2);
    const std::string text(100, 'D');
    // Paced by the reader's answers, so that the server writes out what it can: the
    // kernel's buffers fill first, then the server's own output piles up.
    int sent = 0;
    // The loop ends after 500 000 lines or as soon as a send to terminal 1 is refused. The refusal
    // happens once the server has cut that terminal off.
    while (sent < 500'000 && server_->bSendProdPrice(1, text.c_str(), 100, text.c_str(), 100)) {
        // Every 100 lines a NOTFOUND to the reading terminal has to make a full round trip, which
        // shows that the stalled terminal's backlog holds up no one else.
        if (++sent % 100 == 0) {
            ASSERT_TRUE(server_->bSendProdNotFound(2));
            ASSERT_EQ(nextLine(*reader), "NOTFOUND") << "after " << sent << " lines to the other";
        }
    }
    EXPECT_TRUE(closedByServer(*stalled)) << "cut off once 64 KiB wait";
    EXPECT_TRUE(server_->bEnviaVivo(2));
    EXPECT_EQ(nextLine(*reader), "ALIVE");
}

TEST_F(HostileTerminalTest, SilentAndGarbageConnectionsLeaveEveryoneServedAndNothingBehind) {
    startServer(std::chrono::milliseconds(300));
    // The baseline is taken before terminal 1 registers, which is why two descriptors are expected
    // at the end: the test's socket and the server's socket for it, both in this process.
    const auto descriptors = openDescriptors();
    auto served = registerTerminal(1);

    std::vector<std::unique_ptr<TerminalConnection>> hostile;
    for (int i = 0; i < 50; ++i)
        hostile.push_back(connect()); // never says HELLO
    // A fixed seed makes the garbage bytes the same on every run.
    std::mt19937 random(4321);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 20; ++i) {
        // Odd `i` registers first and then sends garbage, even `i` sends garbage without any
        // HELLO. Both the registered and the unregistered paths therefore meet bad input.
        auto connection = i % 2 ? registerTerminal(100 + i) : connect();
        std::string garbage(16 * 1024, '\0');
        for (auto& c : garbage)
            c = static_cast<char>(byte(random));
        connection->send(garbage);
        hostile.push_back(std::move(connection));
    }
    for (int round = 0; round < 20; ++round) {
        served->send("SCAN " + std::to_string(round) + "\n");
        sync(*served);
        int others = 0;
        EXPECT_EQ(takeScansUntil(*server_, 1, others), std::to_string(round));
        ASSERT_TRUE(server_->bSendProdNotFound(1));
        EXPECT_EQ(nextLine(*served), "NOTFOUND");
    }

    hostile.clear();
    // Once every hostile connection is closed, only terminal 1 may remain registered.
    EXPECT_TRUE(waitUntil([&] { return table().count == 1; }));
    EXPECT_TRUE(waitUntil([&] { return openDescriptors() == descriptors + 2; }))
        << openDescriptors() << " open, " << descriptors << " before and 2 for the terminal";
    sync(*served);
}

TEST_F(HostileTerminalTest, ThousandConnectionsComingAndGoingLeaveNothingBehind) {
    const auto cycle = [&](int i) {
        auto connection = connect();
        switch (i % 4) {
        case 0: // gone at once
            break;
        case 1:
            connection->send("HELLO " + std::to_string(1 + i % 7) + "\n");
            break;
        case 2:
            connection->send("HELLO 9\nSCAN 12");
            break;
        case 3:
            connection->send(std::string(kMaxLineLength + 10, 'X'));
            break;
        }
    };
    const auto descriptors = openDescriptors();
    // The first round warms up the allocator and the I/O thread's own pools.
    for (int i = 0; i < 200; ++i)
        cycle(i);
    // Descriptors must be back to the baseline before the heap baseline is taken; otherwise the
    // warm-up's unfinished closes would count as leaked memory.
    ASSERT_TRUE(waitUntil([&] { return openDescriptors() == descriptors; }));
    const auto heap = heapInUse();

    for (int i = 0; i < 1000; ++i)
        cycle(i);
    EXPECT_TRUE(waitUntil([&] { return table().count == 0; }));
    EXPECT_TRUE(waitUntil([&] { return openDescriptors() == descriptors; }))
        << openDescriptors() << " open, " << descriptors << " before";
    EXPECT_TRUE(takeAllScans().empty());
    // A 256 KiB margin over 1000 connections tolerates allocator slack but fails on a leak that
    // grows with each connection.
    EXPECT_LT(heapInUse(), heap + 256 * 1024) << heapInUse() - heap << " bytes more";

    auto late = registerTerminal(5);
    // With every churned connection gone, a new terminal takes the first slot of the table.
    EXPECT_EQ(table().terminals[0], 5);
    sync(*late);
}

} // namespace
} // namespace precivox::test
