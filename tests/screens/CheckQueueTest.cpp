/*
 * Checks CheckQueue, which holds price checks waiting for an answer, bounded per address and in
 * total, and prices them one per posted turn in the order asked. FakePrices plays the pricing
 * thread and declines while a tick is running. The fixture's post function only collects turns,
 * and runPostedTurns plays the event loop. A request whose client has gone is skipped when its
 * turn comes.
 */
#include "CheckQueue.h"

#include <gtest/gtest.h>
#include <vector>

namespace precivox {
namespace {

// The pricing thread, played by hand: what it prices and the turns posted to it.
struct FakePrices final : AskedPrices {
    std::optional<ScanReport> answerAsked(int32_t terminal, uint32_t, const std::string& barcode,
                                          std::chrono::steady_clock::time_point) override {
        // nullopt tells the queue that a tick is in the way, and the barcode is not recorded as
        // priced.
        if (tickRunning)
            return std::nullopt;
        priced.push_back(barcode);
        ScanReport report;
        report.terminal = terminal;
        report.barcode = barcode;
        return report;
    }

    bool tickRunning = false;
    std::vector<std::string> priced;
};

class Checks : public ::testing::Test {
protected:
    // Runs the turns posted so far, as the event loop would; returns how many ran.
    std::size_t runPostedTurns() {
        // Moving the turns out first means turns posted while these run wait for the next call.
        // clear() puts posted in a known empty state after the move.
        auto turns = std::move(posted);
        posted.clear();
        for (auto& turn : turns)
            turn();
        return turns.size();
    }

    // The last lambda is the still-waiting check, false only for the barcode stored in gone.
    bool ask(uint32_t address, const std::string& barcode, int32_t terminal = kNoTerminal) {
        return checks.ask(
            address, terminal, barcode,
            [this](const ScanReport& report) {
                answered.push_back(std::to_string(report.terminal) + ":" + report.barcode);
            },
            [this, barcode] { return barcode != gone; });
    }

    FakePrices prices;
    std::vector<std::function<void()>> posted;
    // CheckLimits{2, 3} allows two waiting per address and three in all, as the first test shows.
    CheckQueue checks{prices, [this](std::function<void()> turn) { posted.push_back(turn); },
                      CheckLimits{2, 3}};
    std::vector<std::string> answered;
    std::string gone; // the barcode whose client has left
};

TEST_F(Checks, WaitBoundedPerAddressAndInAll) {
    EXPECT_TRUE(ask(1, "a1"));
    EXPECT_TRUE(ask(1, "a2"));
    EXPECT_FALSE(ask(1, "a3")) << "two per address";
    EXPECT_TRUE(ask(2, "b1"));
    // Address 3 has nothing waiting, but the total of three is already reached.
    EXPECT_FALSE(ask(3, "c1")) << "three in all";
    runPostedTurns();
    EXPECT_TRUE(ask(1, "a3")) << "room again once one is priced";
}

TEST_F(Checks, OnePricedPerTurnInTheOrderAsked) {
    ask(1, "a1", 7);
    ask(2, "b1");
    ask(1, "a2");
    // Only one turn is outstanding at a time. Each run of a turn prices one check and leaves
    // exactly one new turn while more wait.
    EXPECT_EQ(posted.size(), 1u) << "one turn on its way at a time";
    for (std::size_t turn = 1; turn <= 3; ++turn) {
        EXPECT_EQ(runPostedTurns(), 1u);
        EXPECT_EQ(answered.size(), turn);
    }
    // Answers come in the order asked, whatever the address. The request without a terminal is
    // reported as 0.
    EXPECT_EQ(answered, (std::vector<std::string>{"7:a1", "0:b1", "0:a2"}));
    EXPECT_EQ(runPostedTurns(), 0u);
}

TEST_F(Checks, WaitForTheTickInTheWayAndSkipThoseNobodyWaitsFor) {
    prices.tickRunning = true;
    ask(1, "a1");
    ask(1, "a2");
    runPostedTurns();
    EXPECT_TRUE(posted.empty()) << "no turn until the tick has ended";
    EXPECT_TRUE(prices.priced.empty());
    prices.tickRunning = false;
    gone = "a1";
    // a1 is skipped without pricing or answer because its client left, and a2 is priced, which
    // leaves the queue empty.
    checks.tickEnded();
    runPostedTurns();
    EXPECT_EQ(prices.priced, std::vector<std::string>{"a2"});
    EXPECT_EQ(answered, std::vector<std::string>{"0:a2"});
    EXPECT_EQ(checks.waiting(), 0u);
}

} // namespace
} // namespace precivox
