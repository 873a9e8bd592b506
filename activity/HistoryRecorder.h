#pragma once

#include "DroppedScans.h"
#include "HistoryRecords.h"
#include "ScanReport.h"
#include "SessionCore.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace precivox {

class HistoryWriter;

// A reported scan as the history keeps it: it arrived when its pricing started less its
// wait. `address`: the terminal's as connected then, empty when it has gone meanwhile, or
// where a price asked by address came from.
HistoryScan historyScanOf(const ScanReport& report, std::string address);
HistoryScan historyScanOf(const DroppedScan& dropped);

// Hands what the terminals did to the history's writer, which never keeps the caller
// waiting: the scans the polling reports and those the server dropped (main thread), and
// the terminals' comings and goings from the session core's hook (the thread that brought
// them, the core's lock held: so nothing here calls the core back).
class HistoryRecorder {
public:
    // The address a terminal is connected from now (network byte order).
    using AddressOf = std::function<std::optional<uint32_t>(int32_t terminal)>;

    HistoryRecorder(HistoryWriter& writer, AddressOf addressOf);

    void scanReported(const ScanReport& report);
    void scansDropped(const std::vector<DroppedScan>& dropped);
    void presenceChanged(const PresenceChange& change);

private:
    HistoryWriter& writer_;
    AddressOf addressOf_;
};

} // namespace precivox
