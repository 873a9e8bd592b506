/*
 * Checks that a scan feed keeps a bounded number of scans, orders them by their own time with the
 * newest first whatever order they are added in, and returns at most the count asked for.
 */
#include "ScanFeed.h"

#include <gmock/gmock.h>

namespace precivox {
namespace {

using ::testing::ElementsAre;

// Times are whole seconds after the clock's epoch, so their order is just the order of the
// seconds.
FeedScan scanAt(int second, std::string barcode) {
    FeedScan scan;
    scan.at = std::chrono::system_clock::time_point{} + std::chrono::seconds(second);
    scan.barcode = std::move(barcode);
    return scan;
}

// The default count of 100 is more than any feed here holds, so it lists the whole feed.
std::vector<std::string> newest(const ScanFeed& feed, std::size_t count = 100) {
    std::vector<std::string> barcodes;
    for (const auto& scan : feed.newest(count))
        barcodes.push_back(scan.barcode);
    return barcodes;
}

TEST(ScanFeed, KeepsTheNewestUpToItsCapacity) {
    ScanFeed feed(3);
    for (int second = 1; second <= 5; ++second)
        feed.add(scanAt(second, std::to_string(second)));
    EXPECT_THAT(newest(feed), ElementsAre("5", "4", "3"));
    EXPECT_THAT(newest(feed, 2), ElementsAre("5", "4"));
    EXPECT_THAT(newest(feed, 0), ElementsAre());
}

// Dropped scans come in batches, after scans priced later than they were dropped.
TEST(ScanFeed, PlacesAScanByItsTimeWhateverOrderItComesIn) {
    ScanFeed feed(4);
    feed.add(scanAt(10, "priced at 10"));
    feed.add(scanAt(30, "priced at 30"));
    feed.add(scanAt(20, "dropped at 20"));
    // Two scans with the same time: the one added later is listed first among them.
    feed.add(scanAt(20, "dropped at 20 too"));
    EXPECT_THAT(newest(feed),
                ElementsAre("priced at 30", "dropped at 20 too", "dropped at 20", "priced at 10"));
    // With four already kept, a scan older than all of them is the one that goes.
    feed.add(scanAt(5, "dropped at 5"));
    EXPECT_THAT(newest(feed),
                ElementsAre("priced at 30", "dropped at 20 too", "dropped at 20", "priced at 10"))
        << "past the capacity the oldest goes, even when it came last";
}

} // namespace
} // namespace precivox
