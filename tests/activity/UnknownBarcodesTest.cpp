/*
 * Checks the tally of not-found barcodes. Each barcode keeps a count, its terminals, and when it
 * was first and last seen. The tally is bounded and drops the least recently seen barcode first.
 * Barcodes are cut at 64 bytes, and the ranking is paged by count and then by recency.
 */
#include "UnknownBarcodes.h"

#include <gmock/gmock.h>

namespace precivox {
namespace {

using ::testing::ElementsAre;
using Clock = UnknownBarcodes::WallClock;

Clock::time_point at(int second) {
    return Clock::time_point{} + std::chrono::seconds(second);
}

// first and count select a page of the ranking; the defaults list everything up to 100 entries.
std::vector<std::string> barcodes(const UnknownBarcodes& unknown, std::size_t first = 0,
                                  std::size_t count = 100) {
    std::vector<std::string> listed;
    for (const auto& entry : unknown.mostScanned(first, count))
        listed.push_back(entry.barcode);
    return listed;
}

TEST(UnknownBarcodes, CountsEachBarcodeWithItsTerminalsAndWhenFirstAndLastSeen) {
    UnknownBarcodes unknown;
    unknown.notFound("111", 1, at(10));
    unknown.notFound("222", 2, at(11));
    unknown.notFound("111", 2, at(12));
    unknown.notFound("111", 1, at(13));
    const auto listed = unknown.mostScanned();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].barcode, "111");
    EXPECT_EQ(listed[0].count, 3u);
    // Terminal 1 scanned at 10 and 13 and terminal 2 at 12, so after terminal 1's last scan the
    // order is 2, then 1.
    EXPECT_THAT(listed[0].terminals, ElementsAre(2, 1)) << "each once, most recent last";
    EXPECT_EQ(listed[0].firstSeen, at(10));
    EXPECT_EQ(listed[0].lastSeen, at(13));
    EXPECT_EQ(listed[1].count, 1u);
}

TEST(UnknownBarcodes, StaysWithinItsBoundsDroppingTheLeastRecentlySeen) {
    // As the checks below show, at most 3 barcodes are kept and at most 2 terminals for each.
    UnknownBarcodes unknown(3, 2);
    unknown.notFound("a", 1, at(1));
    unknown.notFound("b", 1, at(2));
    unknown.notFound("c", 1, at(3));
    unknown.notFound("a", 1, at(4)); // seen again: now the most recent
    unknown.notFound("d", 1, at(5)); // b goes
    EXPECT_EQ(unknown.size(), 3u);
    // a has two scans and leads; d and c have one each, and d was seen at 5, after c at 3.
    EXPECT_THAT(barcodes(unknown), ElementsAre("a", "d", "c"))
        << "most scanned first, then the most recently seen";

    for (int32_t terminal : {5, 6, 7})
        unknown.notFound("c", terminal, at(6));
    // c now has four scans and leads; of terminals 1, 5, 6 and 7 only the two most recent remain.
    EXPECT_THAT(unknown.mostScanned()[0].terminals, ElementsAre(6, 7));
}

TEST(UnknownBarcodes, KeepsTheFirst64BytesAndCountsLongerOnesThatShareThemTogether) {
    UnknownBarcodes unknown;
    const std::string head(64, '7');
    unknown.notFound(head + "1", 1, at(1));
    // 64 + 959 = 1023 bytes, sharing the same first 64 bytes, so it counts with the first one.
    unknown.notFound(head + std::string(959, '2'), 2, at(2));
    // Exactly the 64-byte head counts with the two cut ones, giving count 3 and terminals 1, 2, 3;
    // the entry stays marked cut.
    unknown.notFound(head, 3, at(3));
    // At 63 bytes this is a different barcode, not cut.
    unknown.notFound(head.substr(1), 4, at(4));
    const auto listed = unknown.mostScanned();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].barcode, head);
    EXPECT_TRUE(listed[0].cut);
    EXPECT_EQ(listed[0].count, 3u);
    EXPECT_THAT(listed[0].terminals, ElementsAre(1, 2, 3));
    EXPECT_EQ(listed[1].barcode, head.substr(1));
    EXPECT_FALSE(listed[1].cut);
}

TEST(UnknownBarcodes, GivesAnyPageOfTheRankingAsItChanges) {
    UnknownBarcodes unknown;
    int second = 0;
    // Counts end at a 3, c 2, d 1 and b 1; d was last seen at 5, after b at 2, so d ranks above b.
    for (const char* barcode : {"a", "b", "c", "a", "d", "c", "a"})
        unknown.notFound(barcode, 1, at(++second));
    EXPECT_THAT(barcodes(unknown), ElementsAre("a", "c", "d", "b"));
    EXPECT_THAT(barcodes(unknown, 1, 2), ElementsAre("c", "d"));
    EXPECT_THAT(barcodes(unknown, 3, 10), ElementsAre("b"));
    // A page starting past the end, or a count of zero, is empty.
    EXPECT_THAT(barcodes(unknown, 4, 10), ElementsAre());
    EXPECT_THAT(barcodes(unknown, 0, 0), ElementsAre());

    unknown.notFound("b", 1, at(++second));
    unknown.notFound("b", 1, at(++second));
    // b now has three scans, the last at second 9, so it ranks above a, whose third was at second
    // 7.
    EXPECT_THAT(barcodes(unknown), ElementsAre("b", "a", "c", "d"))
        << "three scans each: the most recently seen first";
}

} // namespace
} // namespace precivox
