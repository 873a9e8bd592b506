/*
 * Turns scan reports and dropped scans into history rows, and checks that a recorder writes them
 * through a real history store that a reader can read back. historyScanOf is checked directly. The
 * second test feeds a recorder presence changes, scans and drops in time order, then ends the
 * writer by leaving its scope. After that it reads the scans and the per-terminal totals back over
 * two local days.
 */
#include "HistoryRecorder.h"

#include "History.h"
#include "TempFolder.h"
#include "UtcClock.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace precivox {
namespace {

using namespace std::chrono_literals;
using Answer = HistoryScan::Answer;
using Path = HistoryScan::Path;

// One fixed pricing time for every report, so the arrival derived from it can be compared exactly.
const auto kPricing = std::chrono::system_clock::time_point(1773147600000ms);

// Every report is terminal 4 with the same barcode, description and price, a wait of 412 ms and a
// service of 3 ms; only the answer and the path differ from case to case.
ScanReport report(ScanAnswers::Record::Answer answer, const char* path = "plain") {
    ScanReport made;
    made.at = kPricing;
    made.terminal = 4;
    made.barcode = "7891317202644";
    made.sent.answer = answer;
    made.sent.description = "ARROZ TIPO 1 5KG";
    made.sent.price = "22,50";
    made.sent.path = path;
    made.wait = 412ms;
    made.service = 3ms;
    return made;
}

TEST(HistoryScanOf, KeepsTheArrivalTheAnswerAndWhatTheTerminalWasSent) {
    using Sent = ScanAnswers::Record::Answer;
    const struct {
        const char* name;
        ScanReport report;
        Answer answer;
        Path path;
        std::string description;
    } cases[] = {
        {"plain price", report(Sent::price), Answer::price, Path::plain, "ARROZ TIPO 1 5KG"},
        {"rule's price", report(Sent::price, "rule"), Answer::price, Path::rule,
         "ARROZ TIPO 1 5KG"},
        {"not found", report(Sent::notFound), Answer::notFound, Path::plain, ""},
        {"an error: nothing sent", report(Sent::none), Answer::error, Path::none, ""},
    };
    for (const auto& c : cases) {
        // The address is passed in beside the report, since a report does not carry the terminal's
        // connected address.
        const HistoryScan scan = historyScanOf(c.report, "127.0.0.2");
        // The arrival is the pricing time less the wait: kPricing minus 412 ms.
        EXPECT_EQ(scan.at, kPricing - 412ms) << c.name << ": it arrived before its wait";
        EXPECT_EQ(scan.terminal, 4) << c.name;
        EXPECT_EQ(scan.address, "127.0.0.2") << c.name;
        EXPECT_EQ(scan.barcode, "7891317202644") << c.name;
        EXPECT_EQ(scan.answer, c.answer) << c.name;
        EXPECT_EQ(scan.path, c.path) << c.name;
        EXPECT_EQ(scan.description, c.description) << c.name;
        // Only the rows expected to keep a description keep the price too; a not-found row and an
        // error row carry neither.
        EXPECT_EQ(scan.price, c.description.empty() ? "" : "22,50") << c.name;
        EXPECT_EQ(scan.wait, 412ms) << c.name;
        EXPECT_EQ(scan.service, 3ms) << c.name;
    }

    // A dropped scan carries its own address, as the number inet_addr gives, and its time is kept
    // as given rather than moved back by a wait.
    const HistoryScan dropped =
        historyScanOf(DroppedScan{9, "123", kPricing, inet_addr("127.0.0.7")});
    EXPECT_EQ(dropped.answer, Answer::dropped);
    EXPECT_EQ(dropped.address, "127.0.0.7");
    EXPECT_EQ(dropped.at, kPricing);
    // Neither a wait nor a service is set for a dropped scan.
    EXPECT_FALSE(dropped.wait || dropped.service);
}

// Through a real writer to the file and back: scans with the address the terminal is
// connected from as they are reported, or the one a price was asked from, its time connected.
TEST(HistoryRecorderTest, WhatTheTerminalsDidIsReadBack) {
    TempFolder folder;
    SystemUtcClock clock;
    const auto now = clock.now();
    // Yesterday too: the minute before `now` may have been.
    const LocalDate today = localDateOf(now), yesterday = addDays(today, -1);
    // The reader is made on the file's path before anything is written; it only reads once the
    // history's scope has closed.
    const HistoryReader reader(folder.path() / "history.sqlite3");
    {
        History history(folder.path(), 90, clock);
        // The recorder's lookup captures connectedFrom by reference, so resetting it later gives
        // the late scan an empty address.
        std::optional<uint32_t> connectedFrom = inet_addr("127.0.0.2");
        HistoryRecorder recorder(history.writer(), [&](int32_t) { return connectedFrom; });
        // Registered at now − 60 s and left at now − 10 s: this is where the 50 connected seconds
        // expected below come from.
        recorder.presenceChanged(
            {PresenceChange::Kind::registered, 4, inet_addr("127.0.0.2"), now - 60s});
        auto priced = report(ScanAnswers::Record::Answer::price);
        priced.at = now - 30s;
        recorder.scanReported(priced);
        recorder.scansDropped({DroppedScan{4, "555", now - 20s, inet_addr("127.0.0.2")}});
        recorder.presenceChanged({PresenceChange::Kind::left, 4, 0, now - 10s});
        connectedFrom.reset();
        auto late = report(ScanAnswers::Record::Answer::notFound);
        late.at = now - 5s;
        recorder.scanReported(late);
        auto asked = report(ScanAnswers::Record::Answer::price); // by address, no terminal
        asked.at = now - 3s;
        // A price asked by address with no terminal takes its address from askedFrom, not from the
        // lookup, which is empty by then.
        asked.terminal = kNoTerminal;
        asked.askedFrom = inet_addr("127.0.0.9");
        recorder.scanReported(asked);
    } // the writer writes what is queued as it stops

    std::vector<std::string> scans;
    reader.forEachScan(yesterday, today, [&](const HistoryScan& scan) {
        scans.push_back(scan.barcode + " from '" + scan.address + "'" +
                        (scan.terminal ? "" : ", no terminal"));
    });
    // Read back in time order: priced at −30 s, dropped at −20 s, late at −5 s, asked at −3 s.
    EXPECT_EQ(scans, (std::vector<std::string>{"7891317202644 from '127.0.0.2'",
                                               "555 from '127.0.0.2'", "7891317202644 from ''",
                                               "7891317202644 from '127.0.0.9', no terminal"}));
    const auto terminals = reader.terminals(yesterday, today, now);
    ASSERT_EQ(terminals.size(), 1u);
    EXPECT_EQ(terminals[0].number, 4);
    // Terminal 4 has three scans (priced, dropped and late); the one asked by address counts for
    // no terminal, so only one terminal is listed.
    EXPECT_EQ(terminals[0].scans, 3u);
    EXPECT_EQ(terminals[0].connectedSeconds, 50);
}

} // namespace
} // namespace precivox
