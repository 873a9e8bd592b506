#include "UnknownBarcodes.h"

#include <gmock/gmock.h>

namespace precivox {
namespace {

using ::testing::ElementsAre;
using Clock = UnknownBarcodes::WallClock;

Clock::time_point at(int second) {
    return Clock::time_point{} + std::chrono::seconds(second);
}

std::vector<std::string> barcodes(const UnknownBarcodes& unknown) {
    std::vector<std::string> listed;
    for (const auto& entry : unknown.mostScanned())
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
    EXPECT_THAT(listed[0].terminals, ElementsAre(2, 1)) << "each once, most recent last";
    EXPECT_EQ(listed[0].firstSeen, at(10));
    EXPECT_EQ(listed[0].lastSeen, at(13));
    EXPECT_EQ(listed[1].count, 1u);
}

TEST(UnknownBarcodes, StaysWithinItsBoundsDroppingTheLeastRecentlySeen) {
    UnknownBarcodes unknown(3, 2);
    unknown.notFound("a", 1, at(1));
    unknown.notFound("b", 1, at(2));
    unknown.notFound("c", 1, at(3));
    unknown.notFound("a", 1, at(4)); // seen again: now the most recent
    unknown.notFound("d", 1, at(5)); // b goes
    EXPECT_EQ(unknown.size(), 3u);
    EXPECT_THAT(barcodes(unknown), ElementsAre("a", "d", "c"))
        << "most scanned first, then the most recently seen";

    for (int32_t terminal : {5, 6, 7})
        unknown.notFound("c", terminal, at(6));
    EXPECT_THAT(unknown.mostScanned()[0].terminals, ElementsAre(6, 7));
}

} // namespace
} // namespace precivox
