/*
 * Builds a history file through a real HistoryWriter, then checks what a HistoryReader answers
 * over it: scans per local hour, per-terminal totals with time connected, unknown barcodes grouped
 * and ranked, and every scan replayed field by field. The fixture sets the process time zone to
 * UTC-3 and fixes the clock, so each day bound and hour start is a local one. Each expectation is
 * traced from the ten scans and nine connection events written in SetUp. A reader over no file, or
 * over a path that does not exist, answers each query empty.
 */
#include "HistoryReader.h"

#include "HistoryTestSupport.h"
#include "HistoryWriter.h"
#include "TempFolder.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>

namespace precivox {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Answer = HistoryScan::Answer;
using test::scanAt;
using testing::ElementsAre;

// UTC instants, named by the local time of a store in UTC-3.
UtcTime local(int day, int hour, int minute = 0) {
    // testNoon is 13:00 UTC on the 10th, so the hour offset adds the 3-hour zone shift. local(10,
    // 13) is testNoon plus 3 hours, 16:00 UTC, and local(10, 0) is testNoon minus 10 hours, 03:00
    // UTC.
    return test::testNoon() + std::chrono::days(day - 10) + std::chrono::hours(hour + 3 - 13) +
           std::chrono::minutes(minute);
}

HistoryScan scan(UtcTime at, std::optional<std::int32_t> terminal, std::string address,
                 std::string barcode, Answer answer) {
    HistoryScan made = scanAt(at, terminal, std::move(barcode), answer);
    made.address = std::move(address);
    return made;
}

// A barcode longer than this is cut to it. The 65-byte barcode below is stored as these 64 bytes
// with its cut flag set, and then groups with the scan of exactly k64.
const std::string k64(64, 'X');

// Two local days, 2026-03-09 and 2026-03-10, in UTC-3, seen at 13:00 on the 10th with
// terminals 1 and 3 still connected. The scans lie across the local midnight, which is
// 03:00 UTC.
class HistoryReaderTest : public testing::Test {
protected:
    void SetUp() override {
        HistoryScan priced = scan(local(9, 22, 50), 1, "127.0.0.2", "7894804197218", Answer::price);
        priced.description = "CAF\xC9 TORRADO";
        priced.price = "15,99";
        priced.path = HistoryScan::Path::rule;
        priced.wait = 412ms;
        priced.service = 3ms;
        // The scans on the 8th and the 11th lie outside the two days the hourly, terminal and
        // replay queries ask for, and show that those bounds leave them out.
        const HistoryScan scans[] = {
            scan(local(8, 12), 1, "127.0.0.2", "333", Answer::notFound),
            priced,
            scan(local(9, 23, 10), 1, "127.0.0.2", "111", Answer::notFound),
            scan(local(9, 23, 40), 2, "127.0.0.3", "111", Answer::notFound),
            scan(local(10, 0, 5), 2, "127.0.0.3", "222222", Answer::error),
            scan(local(10, 0, 20), std::nullopt, "127.0.0.1", k64 + "1", Answer::notFound),
            scan(local(10, 9), 3, "127.0.0.4", "444", Answer::dropped),
            scan(local(10, 9, 30), 3, "127.0.0.4", k64, Answer::notFound),
            scan(local(10, 10), 3, "127.0.0.5", "222", Answer::notFound),
            scan(local(11, 0), 1, "127.0.0.2", "555", Answer::price),
        };
        for (const auto& each : scans)
            writer_.recordScan(each);
        // Terminal 1 connects at 20:00 on the 9th and leaves at 01:00 on the 10th, so this
        // connection crosses the local midnight and is split between the days.
        writer_.terminalRegistered(1, "127.0.0.2", local(9, 20));
        writer_.terminalLeft(1, local(10, 1));
        writer_.terminalRegistered(1, "127.0.0.2", local(10, 8));
        writer_.terminalRegistered(4, "127.0.0.9", local(10, 9));
        writer_.terminalLeft(4, local(10, 9, 30));
        writer_.terminalRegistered(3, "127.0.0.4", local(10, 8, 30));
        writer_.terminalLeft(3, local(10, 9, 30));
        // Back from another address, and again before its old connection was seen gone.
        writer_.terminalRegistered(3, "127.0.0.5", local(10, 9, 45));
        writer_.terminalRegistered(3, "127.0.0.5", local(10, 10, 45));
        // Ten scans plus nine connection events make 19 rows; no query may run before all of them
        // are in the file.
        ASSERT_TRUE(test::eventually([&] { return writer_.rowsWritten() == 19; }));
    }

    // Members are built in this order. The zone comes first so that day bounds use UTC-3, and it
    // is destroyed last. The writer needs the folder and the clock before it, and the reader reads
    // the writer's file.
    test::TimeZone zone_{"<-03>3"};
    TempFolder state_;
    test::ManualUtcClock clock_{local(10, 13)};
    HistoryWriter writer_{state_.path(), 90, clock_};
    HistoryReader reader_{writer_.file()};
};

TEST_F(HistoryReaderTest, ScansPerHourFollowTheLocalDays) {
    struct Hour {
        UtcTime hour;
        std::uint64_t price, notFound, error, dropped;
    };
    const auto expect = [](const std::vector<HourlyScans>& hours, std::vector<Hour> expected) {
        ASSERT_EQ(hours.size(), expected.size());
        for (std::size_t i = 0; i < hours.size(); ++i) {
            EXPECT_EQ(hours[i].hour, expected[i].hour) << i;
            EXPECT_EQ(hours[i].price, expected[i].price) << i;
            EXPECT_EQ(hours[i].notFound, expected[i].notFound) << i;
            EXPECT_EQ(hours[i].error, expected[i].error) << i;
            EXPECT_EQ(hours[i].dropped, expected[i].dropped) << i;
        }
    };
    // Hours without scans are left out. The scans fall as follows: 22:50 priced; 23:10 and 23:40
    // not found; 00:05 error and 00:20 not found; 09:00 dropped and 09:30 not found; 10:00 not
    // found.
    expect(reader_.hourly({2026, 3, 9}, {2026, 3, 10}), {
                                                            {local(9, 22), 1, 0, 0, 0},
                                                            {local(9, 23), 0, 2, 0, 0},
                                                            {local(10, 0), 0, 1, 1, 0},
                                                            {local(10, 9), 0, 1, 0, 1},
                                                            {local(10, 10), 0, 1, 0, 0},
                                                        });
    // The 10th alone begins at its local midnight, 03:00 UTC, not at the UTC one.
    EXPECT_EQ(reader_.hourly({2026, 3, 10}, {2026, 3, 10}).front().hour, local(10, 0));
    EXPECT_EQ(reader_.hourly({2026, 3, 10}, {2026, 3, 10}).size(), 3u);
    EXPECT_TRUE(reader_.hourly({2026, 3, 10}, {2026, 3, 9}).empty());
}

TEST_F(HistoryReaderTest, TerminalsAddUpScansAndTimeConnectedWithinTheDays) {
    // Totals for the 10th alone. Scans on the 9th do not count, which leaves terminal 2 with one
    // scan and terminal 1 with none.
    const auto terminals = reader_.terminals({2026, 3, 10}, {2026, 3, 10}, clock_.now());
    struct Expected {
        std::int32_t number;
        const char* address;
        std::uint64_t scans, notFound;
        std::int64_t connectedSeconds;
        UtcTime lastSeen;
    } expected[] = {
        // 08:30-09:30, 09:45-10:45 and 10:45 until now (13:00).
        {3, "127.0.0.5", 3, 2, 3600 + 3600 + 8100, local(10, 13)},
        {2, "127.0.0.3", 1, 0, 0, local(10, 0, 5)},
        // From midnight (connected since 20:00 the day before) to 01:00, and 08:00 until now.
        {1, "127.0.0.2", 0, 0, 3600 + 5 * 3600, local(10, 13)},
        {4, "127.0.0.9", 0, 0, 1800, local(10, 9, 30)},
    };
    // The array's order is the order returned, terminal 3 with the most scans first. The scan
    // without a terminal number belongs to none of them, so four terminals come back.
    ASSERT_EQ(terminals.size(), std::size(expected));
    for (std::size_t i = 0; i < terminals.size(); ++i) {
        const auto& got = terminals[i];
        const auto& want = expected[i];
        EXPECT_EQ(got.number, want.number) << i;
        EXPECT_EQ(got.address, want.address) << want.number;
        EXPECT_EQ(got.scans, want.scans) << want.number;
        EXPECT_EQ(got.notFound, want.notFound) << want.number;
        EXPECT_EQ(got.connectedSeconds, want.connectedSeconds) << want.number;
        // A terminal still connected is last seen now. One that left, as 4 did, is last seen at
        // its leaving. One never registered, as 2, is last seen at its last scan.
        EXPECT_EQ(got.lastSeen, want.lastSeen) << want.number;
    }

    const auto twoDays = reader_.terminals({2026, 3, 9}, {2026, 3, 10}, clock_.now());
    const auto first = std::find_if(twoDays.begin(), twoDays.end(),
                                    [](const auto& terminal) { return terminal.number == 1; });
    ASSERT_NE(first, twoDays.end());
    EXPECT_EQ(first->scans, 2u);
    // Over both days terminal 1 adds the two scans of the 9th. Its 20:00 to 01:00 connection
    // counts whole, 5 hours, plus 5 hours from 08:00 to 13:00.
    EXPECT_EQ(first->connectedSeconds, 5 * 3600 + 5 * 3600);
}

TEST_F(HistoryReaderTest, UnknownBarcodesAreGroupedAndRanked) {
    // Only not-found scans since 00:00 on the 9th count. The error and dropped scans are not
    // unknown barcodes, and 333 on the 8th is too old.
    const auto unknown = reader_.unknownBarcodes(local(9, 0), 0, 100);
    ASSERT_EQ(unknown.size(), 3u);
    // The 64-byte barcode and the longer one cut to it count together; equal counts go by
    // the most recently seen.
    EXPECT_EQ(unknown[0].barcode, k64);
    EXPECT_TRUE(unknown[0].cut);
    EXPECT_EQ(unknown[0].count, 2u);
    // The first scan of this barcode had no terminal number, so only terminal 3 is listed. It ties
    // with 111 at two scans and ranks first by its 09:30 on the 10th against 23:40 on the 9th.
    EXPECT_THAT(unknown[0].terminals, ElementsAre(3));
    EXPECT_EQ(unknown[0].firstSeen, local(10, 0, 20));
    EXPECT_EQ(unknown[0].lastSeen, local(10, 9, 30));
    EXPECT_EQ(unknown[1].barcode, "111");
    EXPECT_FALSE(unknown[1].cut);
    EXPECT_THAT(unknown[1].terminals, ElementsAre(1, 2));
    EXPECT_EQ(unknown[2].barcode, "222");

    const auto page = reader_.unknownBarcodes(local(9, 0), 1, 1);
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].barcode, "111");
    // From the 8th on, 333 joins as a fourth group.
    EXPECT_EQ(reader_.unknownBarcodes(local(8, 0), 0, 100).size(), 4u);
}

TEST_F(HistoryReaderTest, EveryScanOfTheDaysComesBackOldestFirstAsRecorded) {
    std::vector<HistoryScan> scans;
    reader_.forEachScan({2026, 3, 9}, {2026, 3, 10},
                        [&](const HistoryScan& each) { scans.push_back(each); });
    ASSERT_EQ(scans.size(), 8u);
    for (std::size_t i = 1; i < scans.size(); ++i)
        EXPECT_LE(scans[i - 1].at, scans[i].at);

    const HistoryScan& priced = scans[0];
    EXPECT_EQ(priced.at, local(9, 22, 50));
    EXPECT_EQ(priced.terminal, 1);
    EXPECT_EQ(priced.address, "127.0.0.2");
    EXPECT_EQ(priced.barcode, "7894804197218");
    EXPECT_EQ(priced.answer, Answer::price);
    EXPECT_EQ(priced.description, "CAF\xC9 TORRADO");
    EXPECT_EQ(priced.price, "15,99");
    EXPECT_EQ(priced.path, HistoryScan::Path::rule);
    EXPECT_EQ(priced.wait, 412ms);
    EXPECT_EQ(priced.service, 3ms);

    // Index 4 is the 00:20 scan sent without a terminal number and with a 65-byte barcode. Fields
    // that scanAt leaves unset come back empty.
    const HistoryScan& unnumbered = scans[4];
    EXPECT_EQ(unnumbered.terminal, std::nullopt);
    EXPECT_EQ(unnumbered.barcode, k64);
    EXPECT_TRUE(unnumbered.barcodeCut);
    EXPECT_EQ(unnumbered.path, HistoryScan::Path::none);
    EXPECT_EQ(unnumbered.wait, std::nullopt);
}

TEST(HistoryReader, WithoutAFileEveryAnswerIsEmpty) {
    TempFolder folder;
    for (const auto& file : {std::optional<fs::path>(), std::optional(folder.path() / "none")}) {
        const HistoryReader reader(file);
        EXPECT_TRUE(reader.hourly({2026, 3, 9}, {2026, 3, 10}).empty());
        EXPECT_TRUE(reader.terminals({2026, 3, 9}, {2026, 3, 10}, test::testNoon()).empty());
        EXPECT_TRUE(reader.unknownBarcodes(test::testNoon(), 0, 10).empty());
        int rows = 0;
        reader.forEachScan({2026, 3, 9}, {2026, 3, 10}, [&](const HistoryScan&) { ++rows; });
        EXPECT_EQ(rows, 0);
    }
}

} // namespace
} // namespace precivox
