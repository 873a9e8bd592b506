/*
 * Checks the service's in-memory activity. This covers the counters by result, the feed of last
 * scans, the unknown barcodes taken from not-found answers, and the metrics text. It also covers
 * the latest scan and configuration reply of each terminal, and the bound on how many terminals
 * are remembered.
 */
#include "ServiceActivity.h"

#include <gmock/gmock.h>

namespace precivox {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Answer = ScanAnswers::Record::Answer;

// Seconds after the clock's epoch, so times compare as plain seconds.
std::chrono::system_clock::time_point at(int second) {
    return std::chrono::system_clock::time_point{} + std::chrono::seconds(second);
}

// Every report has a 3 ms wait and a 2 ms service; the sent fields other than the answer stay
// empty unless a test sets them.
ScanReport scan(int32_t terminal, std::string barcode, Answer answer, int second) {
    ScanReport report;
    report.at = at(second);
    report.terminal = terminal;
    report.barcode = std::move(barcode);
    report.sent.answer = answer;
    report.wait = 3ms;
    report.service = 2ms;
    return report;
}

std::vector<std::string> feed(const ServiceActivity& activity) {
    std::vector<std::string> scans;
    for (const auto& scan : activity.lastScans(100))
        scans.push_back(std::to_string(scan.terminal) + " " + scan.barcode);
    return scans;
}

TEST(ServiceActivity, CountsFeedsAndKeepsEachScanAsItWasAnswered) {
    ServiceActivity activity("1.0.0.8");
    ScanReport priced = scan(5, "7891317202644", Answer::price, 1);
    priced.sent.description = "ARROZ TIPO 1 5KG";
    priced.sent.price = "22,50";
    priced.sent.path = "rule";
    priced.sent.explanation = "tier 2";
    activity.scanReported(priced);
    activity.scanReported(scan(6, "7895555123457", Answer::notFound, 2));
    // Nothing was sent (Answer::none) and an error is set: this counts as an error result, and its
    // error text becomes the feed's explanation.
    ScanReport failed = scan(5, "7891000100103", Answer::none, 3);
    failed.error = "Lost connection to server during query";
    activity.scanReported(failed);

    EXPECT_EQ(activity.scans(ScanResult::price), 1u);
    EXPECT_EQ(activity.scans(ScanResult::notfound), 1u);
    EXPECT_EQ(activity.scans(ScanResult::error), 1u);
    // Two answered scans: the price and the not-found; the failed scan was sent nothing.
    EXPECT_EQ(activity.scansAnswered(), 2u);
    const auto scans = activity.lastScans(10);
    // lastScans lists the newest first, so the failed scan at second 3 comes first and the priced
    // one at second 1 last.
    ASSERT_EQ(scans.size(), 3u);
    EXPECT_EQ(scans[0].answer, FeedScan::Answer::error);
    EXPECT_EQ(scans[0].explanation, "Lost connection to server during query");
    EXPECT_EQ(scans[0].path, std::nullopt);
    EXPECT_EQ(scans[0].wait, 3ms);
    EXPECT_EQ(scans[0].service, std::nullopt) << "no answer was handed over";
    EXPECT_EQ(scans[1].answer, FeedScan::Answer::notFound);
    EXPECT_EQ(scans[2].answer, FeedScan::Answer::price);
    EXPECT_EQ(scans[2].description, "ARROZ TIPO 1 5KG");
    EXPECT_EQ(scans[2].price, "22,50");
    EXPECT_EQ(scans[2].path, "rule");
    EXPECT_EQ(scans[2].explanation, "tier 2");
    EXPECT_EQ(scans[2].service, 2ms);

    // Only the not-found scan, from terminal 6, enters the unknown barcodes.
    const auto unknown = activity.unknownBarcodes().mostScanned();
    ASSERT_EQ(unknown.size(), 1u) << "the not-found only";
    EXPECT_EQ(unknown[0].barcode, "7895555123457");
    EXPECT_THAT(unknown[0].terminals, ElementsAre(6));
    // All three scans have a wait, but only the two answered ones have a service, hence counts 3
    // and 2. Each expected line is wrapped in newlines so it must match a whole line.
    const std::string metrics = activity.metricsText({});
    for (const char* line :
         {"\nprecivox_scans_total{result=\"price\"} 1\n",
          "\nprecivox_scans_total{result=\"error\"} 1\n", "\nprecivox_scan_wait_seconds_count 3\n",
          "\nprecivox_scan_service_seconds_count 2\n", "\nprecivox_unknown_barcodes 1\n"})
        EXPECT_THAT(metrics, HasSubstr(line));
}

TEST(ServiceActivity, ATerminalsLastScanIsItsLatestWhateverOrderScansComeIn) {
    ServiceActivity activity("1.0.0.8");
    activity.scanReported(scan(4, "priced", Answer::price, 10));
    // Dropped scans come as terminal, barcode and time. Terminal 4's drop at second 5 is older
    // than its price at 10, so its last scan stays the priced one; terminal 8's only scan is the
    // drop at 12.
    activity.scansDropped({{4, "dropped before", at(5)}, {8, "dropped after", at(12)}});
    ASSERT_TRUE(activity.lastScanOf(4));
    EXPECT_EQ(activity.lastScanOf(4)->barcode, "priced");
    ASSERT_TRUE(activity.lastScanOf(8));
    EXPECT_EQ(activity.lastScanOf(8)->answer, FeedScan::Answer::dropped);
    EXPECT_EQ(activity.lastScanOf(9), std::nullopt);
    // The feed follows the scans' times (12, 10, 5), not the order they came in.
    EXPECT_THAT(feed(activity), ElementsAre("8 dropped after", "4 priced", "4 dropped before"));
    EXPECT_EQ(activity.scansAnswered(), 1u) << "dropped scans are the server's figures";
}

TEST(ServiceActivity, ConfigurationRepliesAreKeptByTerminalTheLatestWinning) {
    ServiceActivity activity("1.0.0.8");
    TerminalConfiguration first, second;
    first.server = "10.0.0.1";
    second.server = "10.0.0.2";
    // The reply is stamped with the system clock when received, so its time lies between this
    // reading and the next.
    const auto before = std::chrono::system_clock::now();
    activity.configurationReceived(5, first);
    activity.configurationReceived(5, second);
    const auto received = activity.configurationOf(5);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->configuration.server, "10.0.0.2");
    EXPECT_GE(received->at, before);
    EXPECT_LE(received->at, std::chrono::system_clock::now());
    EXPECT_EQ(activity.configurationOf(6), std::nullopt);
}

// Terminal numbers come from the network: twice the slots are remembered, the oldest going.
TEST(ServiceActivity, RemembersTheLatestOfABoundedNumberOfTerminals) {
    ServiceActivity activity("1.0.0.8");
    // The loop runs from 0 to kKept inclusive, one more terminal than is remembered, so terminal
    // 0, the oldest, is forgotten in both scans and configurations.
    constexpr int32_t kKept = 2 * kTerminalSlots;
    for (int32_t terminal = 0; terminal <= kKept; ++terminal) {
        activity.scanReported(scan(terminal, "789", Answer::price, terminal));
        activity.configurationReceived(terminal, {});
    }
    EXPECT_EQ(activity.lastScanOf(0), std::nullopt);
    EXPECT_EQ(activity.configurationOf(0), std::nullopt);
    // The oldest still remembered and the newest are both kept.
    for (int32_t terminal : {1, kKept}) {
        EXPECT_TRUE(activity.lastScanOf(terminal)) << terminal;
        EXPECT_TRUE(activity.configurationOf(terminal)) << terminal;
    }
}

} // namespace
} // namespace precivox
