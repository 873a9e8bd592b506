// What the history costs: one scan handed to the writer on the caller's side, the rows a
// second the writer sustains with its commits (one a second, or sooner when half its queue
// is taken), and the console's questions on a store's 90 days of 5,000 scans from 40
// terminals, with how long the file takes to open (and check) at start.
#include "HistoryFile.h"
#include "HistoryReader.h"
#include "HistorySchema.h"
#include "HistoryWriter.h"
#include "LocalDays.h"
#include "UtcClock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace precivox {
namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Used as the writer's day count, as the number of days fillStore writes, and by opening to pick
// the oldest day for deletion.
constexpr int kDays = 90;
constexpr int kScansPerDay = 5000;
constexpr int kTerminals = 40;
// An odd count makes times[kRounds / 2] the true median: with 5 runs, index 2.
constexpr int kRounds = 5;

double millisSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// A folder under the system's temporary one, removed at the end.
struct ScratchFolder {
    fs::path path;
    ScratchFolder() {
        std::string pattern =
            (fs::temp_directory_path() / "precivox-history-bench-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, which is why the string's own buffer is passed.
        // Without a folder the benchmark exits with status 1.
        if (!mkdtemp(pattern.data()))
            std::exit(1);
        path = pattern;
    }
    // main scopes each folder so that it is deleted with its contents before the next test makes
    // its own.
    ~ScratchFolder() { fs::remove_all(path); }
};

HistoryScan priced(UtcTime at, int terminal) {
    HistoryScan scan;
    scan.at = at;
    scan.terminal = terminal;
    // Example: terminal 5 gets the address 192.168.0.105.
    scan.address = "192.168.0." + std::to_string(100 + terminal);
    scan.barcode = "7894804197218";
    scan.answer = HistoryScan::Answer::price;
    // The literal is split so that the hex escape ends before the next letter, which would
    // otherwise be read as a further hex digit.
    scan.description = "CAF\xC9 TORRADO E MO\xCD"
                       "DO 500G";
    scan.price = "15,99";
    scan.path = HistoryScan::Path::rule;
    scan.wait = 412ms;
    scan.service = 3ms;
    return scan;
}

void waitForWriter(const HistoryWriter& writer, std::uint64_t rows) {
    // Polls every 5 ms until each handed row is counted, either as written or as dropped.
    while (writer.rowsWritten() + writer.rowsDropped() < rows)
        std::this_thread::sleep_for(5ms);
}

// Each call timed alone, in bursts the queue holds, the writer catching up between them.
void enqueueCost(const fs::path& folder) {
    SystemUtcClock clock;
    HistoryWriter writer(folder, kDays, clock);
    constexpr int kBurst = 5000, kBursts = 20;
    std::vector<double> nanos;
    // The scans are built before any timing, so only recordScan itself is measured.
    std::vector<HistoryScan> scans(kBurst, priced(clock.now(), 1));
    std::uint64_t handed = 0;
    for (int burst = 0; burst < kBursts; ++burst) {
        // Refilled every burst, because the previous burst moved out of each element.
        std::fill(scans.begin(), scans.end(), priced(clock.now(), burst % kTerminals));
        for (auto& scan : scans) {
            const auto start = Steady::now();
            writer.recordScan(std::move(scan));
            nanos.push_back(
                std::chrono::duration<double, std::nano>(Steady::now() - start).count());
        }
        handed += kBurst;
        // Waiting here makes each burst start against a caught-up writer.
        waitForWriter(writer, handed);
    }
    std::sort(nanos.begin(), nanos.end());
    // Reads the percentiles from the sorted times: 100,000 calls give index 50,000 for the median
    // and 99,000 for p99. The maximum is printed in µs.
    std::printf("one scan handed to the writer (%zu calls): median %.0f ns, p99 %.0f ns, "
                "max %.0f µs; dropped %llu\n",
                nanos.size(), nanos[nanos.size() / 2], nanos[nanos.size() * 99 / 100],
                nanos.back() / 1000, static_cast<unsigned long long>(writer.rowsDropped()));
}

// Rows offered at a steady rate for three seconds, in slices of 10 ms.
void offeredRate(const fs::path& folder, int rowsPerSecond) {
    SystemUtcClock clock;
    HistoryWriter writer(folder, kDays, clock);
    constexpr auto kSlice = 10ms;
    // Example: 10,000 rows/s gives 100 rows per 10 ms slice, 30,000 rows over the 300 slices. A
    // rate under 100 gives zero rows per slice.
    const int perSlice = rowsPerSecond / 100;
    const auto start = Steady::now();
    auto next = start;
    std::uint64_t handed = 0;
    for (int slice = 0; slice < 300; ++slice) {
        for (int i = 0; i < perSlice; ++i)
            writer.recordScan(priced(clock.now(), i % kTerminals));
        handed += perSlice;
        next += kSlice;
        // Sleeping until an advancing deadline, rather than for a fixed time, keeps the time spent
        // enqueueing from stretching the three seconds.
        std::this_thread::sleep_until(next);
    }
    waitForWriter(writer, handed);
    // Timed from the last slice's deadline, not from when the last row was handed.
    std::printf("  %7d rows/s offered for 3 s: %7llu written, %7llu dropped, all on disk "
                "%.0f ms after the last\n",
                rowsPerSecond, static_cast<unsigned long long>(writer.rowsWritten()),
                static_cast<unsigned long long>(writer.rowsDropped()), millisSince(next));
}

// As fast as the writer takes them: the caller keeps the queue below its bound.
void flatOut(const fs::path& folder) {
    SystemUtcClock clock;
    HistoryWriter writer(folder, kDays, clock);
    const auto start = Steady::now();
    std::uint64_t handed = 0;
    while (Steady::now() - start < 5s) {
        // Counts rows handed but not yet written, and backs off at 80% of the queue bound to keep
        // the queue short of full.
        if (handed - writer.rowsWritten() >= HistoryWriter::kQueueBound * 8 / 10) {
            std::this_thread::sleep_for(1ms);
            continue;
        }
        writer.recordScan(priced(clock.now(), static_cast<int>(handed % kTerminals)));
        ++handed;
    }
    waitForWriter(writer, handed);
    std::printf("  flat out for 5 s: %.0f rows/s written, %llu dropped\n",
                static_cast<double>(writer.rowsWritten()) / (millisSince(start) / 1000),
                static_cast<unsigned long long>(writer.rowsDropped()));
}

// A store's days: 40 terminals connected from 07:30 to 22:30 (today's still connected),
// 5,000 scans between 08:00 and 22:00, one in ten of a barcode the store does not have,
// some unknown barcodes scanned far more than others.
void fillStore(const fs::path& folder, UtcTime now) {
    SystemUtcClock clock;
    HistoryWriter writer(folder, kDays, clock);
    // The fixed seed makes every run fill the same store. The geometric offsets have a mean near
    // 333 and mostly fall low, so a few unknown barcodes repeat far more than the rest. Offset 0
    // gives 7891000000000.
    std::mt19937 random(7580);
    std::geometric_distribution<int> popularUnknown(0.003);
    std::uniform_int_distribution<int> terminal(1, kTerminals);
    std::uniform_int_distribution<int> minuteOfDay(8 * 60, 22 * 60 - 1);
    std::uint64_t handed = 0;
    // Throttles every kind of record the same way flatOut does.
    const auto hand = [&](auto record) {
        while (handed - writer.rowsWritten() >= HistoryWriter::kQueueBound * 8 / 10)
            std::this_thread::sleep_for(1ms);
        record();
        ++handed;
    };
    const LocalDate today = localDateOf(now);
    const auto start = Steady::now();
    for (int back = kDays - 1; back >= 0; --back) {
        const UtcTime midnight = startOfLocalDay(addDays(today, -back));
        for (int number = 1; number <= kTerminals; ++number)
            hand([&] {
                writer.terminalRegistered(number, "192.168.0." + std::to_string(100 + number),
                                          midnight + 7h + 30min);
            });
        std::vector<int> minutes(kScansPerDay);
        for (int& minute : minutes)
            minute = minuteOfDay(random);
        // Sorting puts the day's scans in time order. Adding i milliseconds below gives scans that
        // share a minute distinct times.
        std::sort(minutes.begin(), minutes.end());
        for (int i = 0; i < kScansPerDay; ++i) {
            HistoryScan scan =
                priced(midnight + std::chrono::minutes(minutes[i]) + std::chrono::milliseconds(i),
                       terminal(random));
            // Every tenth scan (i = 0, 10, 20, …) becomes not found: 500 a day.
            if (i % 10 == 0) {
                scan.answer = HistoryScan::Answer::notFound;
                scan.barcode = "789" + std::to_string(1000000000 + popularUnknown(random));
                scan.description.clear();
                scan.price.clear();
                scan.path = HistoryScan::Path::none;
            }
            hand([&] { writer.recordScan(std::move(scan)); });
        }
        // back == 0 is today. Its terminals get no terminalLeft, so they stay connected.
        if (back > 0)
            for (int number = 1; number <= kTerminals; ++number)
                hand([&] { writer.terminalLeft(number, midnight + 22h + 30min); });
    }
    waitForWriter(writer, handed);
    std::printf("filled %d days of %d scans from %d terminals: %llu rows in %.1f s, %.0f rows/s "
                "(%llu dropped)\n",
                kDays, kScansPerDay, kTerminals,
                static_cast<unsigned long long>(writer.rowsWritten()), millisSince(start) / 1000,
                static_cast<double>(writer.rowsWritten()) / (millisSince(start) / 1000),
                static_cast<unsigned long long>(writer.rowsDropped()));
}

// Prints the median and the slowest of the runs. The row count shown is the last run's.
template <typename Work> void timed(const char* what, Work work) {
    std::vector<double> times;
    std::size_t size = 0;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Steady::now();
        size = work();
        times.push_back(millisSince(start));
    }
    std::sort(times.begin(), times.end());
    std::printf("  %-52s %8.1f ms  (max %.1f ms, %zu rows)\n", what, times[kRounds / 2],
                times.back(), size);
}

void questions(const fs::path& file, UtcTime now) {
    const HistoryReader reader(file);
    const LocalDate today = localDateOf(now);
    const LocalDate weekAgo = addDays(today, -6), firstDay = addDays(today, -(kDays - 1));
    std::printf("the console's questions, medians of %d runs:\n", kRounds);
    timed("scans per hour, 7 days", [&] { return reader.hourly(weekAgo, today).size(); });
    timed("scans per hour, 90 days", [&] { return reader.hourly(firstDay, today).size(); });
    timed("terminals, 7 days", [&] { return reader.terminals(weekAgo, today, now).size(); });
    timed("terminals, 90 days", [&] { return reader.terminals(firstDay, today, now).size(); });
    const auto scans = [&](LocalDate from) {
        std::size_t rows = 0, bytes = 0;
        reader.forEachScan(from, today, [&](const HistoryScan& scan) {
            ++rows;
            bytes += scan.barcode.size() + scan.description.size();
        });
        // Adds 1 only when no field bytes were seen. This way the barcode and description reads
        // feed the returned count.
        return rows + (bytes == 0 ? 1 : 0);
    };
    timed("every scan streamed (the CSV), 7 days", [&] { return scans(weekAgo); });
    timed("every scan streamed (the CSV), 90 days", [&] { return scans(firstDay); });
    timed("unknown barcodes, 7 days, first 100",
          [&] { return reader.unknownBarcodes(now - std::chrono::days(7), 0, 100).size(); });
    // The last two arguments are taken as offset and count, matching the labels: 0 and 100 for the
    // first hundred, 1000 and 1000 for the third query.
    timed("unknown barcodes, 90 days, first 100",
          [&] { return reader.unknownBarcodes(now - std::chrono::days(90), 0, 100).size(); });
    timed("unknown barcodes, 90 days, 1,000 from the 1,000th",
          [&] { return reader.unknownBarcodes(now - std::chrono::days(90), 1000, 1000).size(); });
}

void opening(const fs::path& file, UtcTime now) {
    timed("opening the file at start (its pages checked)", [&] {
        // Only the construction is timed. The call reports zero rows.
        HistoryFile opened(file, now);
        return std::size_t{0};
    });
    HistoryFile opened(file, now);
    const auto start = Steady::now();
    // With 90 days the cut is the start of today minus 88 days, which drops only the day 89 back:
    // the first day fillStore wrote.
    opened.deleteOlderThan(startOfLocalDay(addDays(localDateOf(now), -(kDays - 2))));
    std::printf("  %-52s %8.1f ms\n", "the day's deletion of the oldest day", millisSince(start));
    std::printf("  file: %.1f MB\n", static_cast<double>(fs::file_size(file)) / 1e6);
}

} // namespace
} // namespace precivox

int main() {
    using namespace precivox;
    std::printf("the caller's side:\n");
    {
        ScratchFolder folder;
        enqueueCost(folder.path);
    }
    std::printf("the writer, one commit a second (sooner when half the queue of %zu is taken):\n",
                HistoryWriter::kQueueBound);
    for (int rate : {100, 1000, 10000, 50000}) {
        ScratchFolder folder;
        offeredRate(folder.path, rate);
    }
    {
        ScratchFolder folder;
        flatOut(folder.path);
    }
    ScratchFolder store;
    // Taken once, so that filling, questions and opening all agree on which day is today.
    const UtcTime now = std::chrono::system_clock::now();
    fillStore(store.path, now);
    // The file the writer created in the store's folder.
    const fs::path file = store.path / kHistoryFileName;
    questions(file, now);
    opening(file, now);
    return 0;
}
