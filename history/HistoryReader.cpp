/*
 * Answers the console's history questions with SQLite queries. Each query runs on a read-only
 * connection that open() returns already inside a transaction, so every statement of one answer
 * reads one snapshot. Times are stored as milliseconds since the epoch, and boundsOf turns local
 * days into a half-open millisecond range. Hourly counts are grouped by quarter hour in SQL and
 * folded into local hours here. Terminal figures merge scan aggregates with clipped connection
 * spans.
 */
#include "HistoryReader.h"

#include "HistorySchema.h"
#include "Sqlite.h"

#include <algorithm>
#include <map>
#include <utility>

namespace precivox {

namespace {

using std::chrono::milliseconds;

// How long a statement waits on a lock held by the writer before it fails.
constexpr int kBusyMilliseconds = 2000;
constexpr std::int64_t kTerminalsPerBarcode = 64;

// [first moment of `from`, first moment of the day after `to`)
std::pair<std::int64_t, std::int64_t> boundsOf(LocalDate from, LocalDate to) {
    // Ending at the start of the day after `to` keeps a 23- or 25-hour local day whole. Example:
    // from = to = D gives exactly day D.
    return {millisecondsOf(startOfLocalDay(from)), millisecondsOf(startOfLocalDay(addDays(to, 1)))};
}

void add(HourlyScans& hour, HistoryScan::Answer answer, std::uint64_t count) {
    switch (answer) {
    case HistoryScan::Answer::price:
        hour.price += count;
        break;
    case HistoryScan::Answer::notFound:
        hour.notFound += count;
        break;
    case HistoryScan::Answer::error:
        hour.error += count;
        break;
    case HistoryScan::Answer::dropped:
        hour.dropped += count;
        break;
    }
}

// A terminal's figures as they add up, with when its address was last seen.
struct TerminalTally {
    TerminalHistory figures;
    std::int64_t connectedMilliseconds = 0;
    // Milliseconds of the moment whose address `figures.address` holds. The test `at >=
    // addressSeenAt` lets a later call at the same moment replace it.
    std::int64_t addressSeenAt = 0;

    void seen(const std::string& address, std::int64_t at) {
        if (at >= addressSeenAt) {
            figures.address = address;
            addressSeenAt = at;
        }
        figures.lastSeen = std::max(figures.lastSeen, timeOf(at));
    }
};

} // namespace

HistoryReader::HistoryReader(std::optional<std::filesystem::path> file) : file_(std::move(file)) {}

// Null for no path, no file yet, or a file whose schema was never written; callers turn null into
// an empty answer.
std::unique_ptr<SqliteDatabase> HistoryReader::open() const {
    if (!file_ || !std::filesystem::exists(*file_))
        return nullptr;
    auto database = std::make_unique<SqliteDatabase>(*file_, SqliteDatabase::Access::read);
    database->waitWhenBusy(kBusyMilliseconds);
    // One snapshot for all the statements of a question, however the writer goes on.
    database->execute("BEGIN");
    // The file of a first start, its tables not yet made.
    SqliteStatement version(*database, "PRAGMA user_version");
    // The schema script sets user_version to 1 in the same transaction as its tables, so a nonzero
    // version means they all exist.
    if (!version.step() || version.integer(0) == 0)
        return nullptr;
    return database;
}

// Every time zone's offset, and every change of its clocks, falls on a quarter hour: the
// file counts quarter hours, each within one local hour, and they add up to hours here.
std::vector<HourlyScans> HistoryReader::hourly(LocalDate from, LocalDate to) const {
    const auto database = open();
    if (!database)
        return {};
    // SQLite's integer division of `at` numbers the quarters: at = 1,000,000 ms is quarter 1,
    // which spans 900,000 to 1,799,999.
    constexpr std::int64_t kQuarter = 15 * 60 * 1000;
    SqliteStatement count(*database, "SELECT at / ?3, answer, COUNT(*) FROM scans"
                                     " WHERE at >= ?1 AND at < ?2 GROUP BY 1, 2");
    const auto [first, end] = boundsOf(from, to);
    count.bind(1, first);
    count.bind(2, end);
    count.bind(3, kQuarter);
    std::map<UtcTime, HourlyScans> hours;
    std::int64_t quarter = -1;
    UtcTime hour;
    while (count.step()) {
        // The local hour is worked out only when the quarter differs from the previous row's, and
        // the map merges rows in any order. In a UTC+5:30 zone, the quarters at 10:30, 10:45,
        // 11:00 and 11:15 UTC share local 16:00.
        if (count.integer(0) != quarter) {
            quarter = count.integer(0);
            hour = startOfLocalHour(timeOf(quarter * kQuarter));
        }
        auto& figures = hours[hour];
        figures.hour = hour;
        add(figures, answerOf(count.bytes(1)), static_cast<std::uint64_t>(count.integer(2)));
    }
    std::vector<HourlyScans> result;
    result.reserve(hours.size());
    for (auto& [start, figures] : hours)
        result.push_back(figures);
    return result;
}

std::vector<TerminalHistory> HistoryReader::terminals(LocalDate from, LocalDate to,
                                                      UtcTime now) const {
    const auto database = open();
    if (!database)
        return {};
    const auto [first, end] = boundsOf(from, to);
    // Keyed by number, so a terminal's scans and connections merge into one tally.
    std::map<std::int32_t, TerminalTally> tallies;

    // With one MAX() among its aggregates, SQLite takes the bare `address` from the row
    // that holds the maximum: the address of the terminal's newest scan.
    SqliteStatement scans(*database,
                          "SELECT terminal, COUNT(*), SUM(answer = 'NOTFOUND'), MAX(at), address"
                          " FROM scans WHERE at >= ?1 AND at < ?2 AND terminal IS NOT NULL"
                          " GROUP BY terminal");
    scans.bind(1, first);
    scans.bind(2, end);
    while (scans.step()) {
        const auto number = static_cast<std::int32_t>(scans.integer(0));
        auto& tally = tallies[number];
        tally.figures.number = number;
        tally.figures.scans = static_cast<std::uint64_t>(scans.integer(1));
        tally.figures.notFound = static_cast<std::uint64_t>(scans.integer(2));
        tally.seen(scans.bytes(4), scans.integer(3));
    }

    // Connections overlapping the range are those registered before its end and still open or left
    // after its start. One that left exactly at the start is skipped.
    SqliteStatement connections(*database,
                                "SELECT number, address, registered_at, left_at FROM connections"
                                " WHERE registered_at < ?2 AND (left_at IS NULL OR left_at > ?1)");
    connections.bind(1, first);
    connections.bind(2, end);
    const std::int64_t nowMs = millisecondsOf(now);
    while (connections.step()) {
        const std::int64_t begins = std::max(connections.integer(2), first);
        // Each span is clipped to the range, and an open one ends at `now`. Example: 23:00 on D-1
        // to 01:00 on D, asked for D, counts 3,600,000 ms.
        const std::int64_t ends = std::min(connections.optionalInteger(3).value_or(nowMs), end);
        if (ends < begins)
            continue; // open, but registered after `now`, or days after `now` asked
        const auto number = static_cast<std::int32_t>(connections.integer(0));
        auto& tally = tallies[number];
        tally.figures.number = number;
        tally.connectedMilliseconds += ends - begins;
        // lastSeen becomes the clipped end. On a tie with the newest scan, the connection's
        // address wins, because connections are read second.
        tally.seen(connections.bytes(1), ends);
    }

    std::vector<TerminalHistory> result;
    result.reserve(tallies.size());
    for (auto& [number, tally] : tallies) {
        // Milliseconds are summed before dividing, so three 600 ms spans give 1 s rather than 0;
        // the remainder is dropped.
        tally.figures.connectedSeconds = tally.connectedMilliseconds / 1000;
        result.push_back(std::move(tally.figures));
    }
    // The sort is stable, so terminals with equal scans stay in ascending number order, as the map
    // gave them.
    std::stable_sort(result.begin(), result.end(),
                     [](const auto& a, const auto& b) { return a.scans > b.scans; });
    return result;
}

void HistoryReader::forEachScan(LocalDate from, LocalDate to,
                                const std::function<void(const HistoryScan&)>& each) const {
    const auto database = open();
    if (!database)
        return;
    SqliteStatement scans(*database, "SELECT at, terminal, address, barcode, barcode_cut, answer,"
                                     " description, price, path, wait_ms, service_ms FROM scans"
                                     " WHERE at >= ?1 AND at < ?2 ORDER BY at, rowid");
    const auto [first, end] = boundsOf(from, to);
    scans.bind(1, first);
    scans.bind(2, end);
    // One record is reused for every row, with each field reassigned. The callback's reference is
    // overwritten by the next row, so it must copy what it keeps.
    HistoryScan scan;
    while (scans.step()) {
        scan.at = timeOf(scans.integer(0));
        scan.terminal = scans.optionalInteger(1);
        scan.address = scans.bytes(2);
        scan.barcode = scans.bytes(3);
        scan.barcodeCut = scans.integer(4) != 0;
        scan.answer = answerOf(scans.bytes(5));
        scan.description = scans.bytes(6);
        scan.price = scans.bytes(7);
        scan.path = scans.isNull(8) ? HistoryScan::Path::none : pathOf(scans.bytes(8));
        const auto wait = scans.optionalInteger(9), service = scans.optionalInteger(10);
        scan.wait = wait ? std::optional(milliseconds(*wait)) : std::nullopt;
        scan.service = service ? std::optional(milliseconds(*service)) : std::nullopt;
        each(scan);
    }
}

std::vector<UnknownBarcode> HistoryReader::unknownBarcodes(UtcTime since, std::size_t offset,
                                                           std::size_t limit) const {
    const auto database = open();
    if (!database)
        return {};
    // MAX(barcode_cut) is 1 if any counted row was cut. Ending the order with barcode makes it
    // total, so offset pages over an unchanged file neither repeat nor skip.
    SqliteStatement barcodes(*database,
                             "SELECT barcode, MAX(barcode_cut), COUNT(*), MIN(at), MAX(at)"
                             " FROM scans WHERE answer = 'NOTFOUND' AND at >= ?1"
                             " GROUP BY barcode ORDER BY COUNT(*) DESC, MAX(at) DESC, barcode"
                             " LIMIT ?2 OFFSET ?3");
    const std::int64_t first = millisecondsOf(since);
    barcodes.bind(1, first);
    // SQLite binds signed 64-bit integers, so a larger size_t is clamped; SIZE_MAX as the limit
    // asks for all rows.
    barcodes.bind(2, static_cast<std::int64_t>(std::min<std::size_t>(limit, INT64_MAX)));
    barcodes.bind(3, static_cast<std::int64_t>(std::min<std::size_t>(offset, INT64_MAX)));
    // Prepared once and reset per barcode. It uses the count's `first`, so the terminals come from
    // the counted scans, and the LIMIT keeps the 64 newest.
    SqliteStatement terminals(*database,
                              "SELECT terminal FROM scans"
                              " WHERE answer = 'NOTFOUND' AND barcode = ?1 AND at >= ?2"
                              " AND terminal IS NOT NULL GROUP BY terminal ORDER BY MAX(at) DESC"
                              " LIMIT ?3");
    std::vector<UnknownBarcode> result;
    while (barcodes.step()) {
        UnknownBarcode entry;
        entry.barcode = barcodes.bytes(0);
        entry.cut = barcodes.integer(1) != 0;
        entry.count = static_cast<std::uint64_t>(barcodes.integer(2));
        entry.firstSeen = timeOf(barcodes.integer(3));
        entry.lastSeen = timeOf(barcodes.integer(4));
        terminals.reset();
        terminals.bindBytes(1, entry.barcode);
        terminals.bind(2, first);
        terminals.bind(3, kTerminalsPerBarcode);
        while (terminals.step())
            entry.terminals.push_back(static_cast<std::int32_t>(terminals.integer(0)));
        std::reverse(entry.terminals.begin(), entry.terminals.end()); // the most recent last
        result.push_back(std::move(entry));
    }
    return result;
}

} // namespace precivox
