#pragma once

#include "HistoryRecords.h"
#include "LocalDays.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace precivox {

class SqliteDatabase;

// Reads the history back for the console, from any thread: each question opens a
// read-only connection of its own, which runs beside the writer's. Days are the box's
// local days, both ends included. Without a file (no history kept, or nothing written
// yet) every answer is empty; a file that cannot be read raises SqliteError.
class HistoryReader {
public:
    explicit HistoryReader(std::optional<std::filesystem::path> file);

    // Scans per local hour, hours without scans left out, the earliest first.
    std::vector<HourlyScans> hourly(LocalDate from, LocalDate to) const;
    // Per terminal number seen over those days, scanning or connected: time connected
    // counted within the days, a connection still open up to `now`. Most scans first.
    std::vector<TerminalHistory> terminals(LocalDate from, LocalDate to, UtcTime now) const;
    // Every scan of those days, the oldest first, handed over one at a time as read.
    void forEachScan(LocalDate from, LocalDate to,
                     const std::function<void(const HistoryScan&)>& each) const;
    // The barcodes answered NOTFOUND since `since`, most scanned first (then the most
    // recently seen): `limit` of them from the `offset`th.
    std::vector<UnknownBarcode> unknownBarcodes(UtcTime since, std::size_t offset,
                                                std::size_t limit) const;

private:
    std::unique_ptr<SqliteDatabase> open() const;

    std::optional<std::filesystem::path> file_;
};

} // namespace precivox
