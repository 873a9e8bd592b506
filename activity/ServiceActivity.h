#pragma once

#include "DroppedScans.h"
#include "ScanFeed.h"
#include "ScanReport.h"
#include "ServiceMetrics.h"
#include "SessionCore.h"
#include "TerminalConfiguration.h"
#include "UnknownBarcodes.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace precivox {

// Figures that others keep, as they stand when asked.
struct ServiceFigures {
    TerminalServerFigures terminals;
    bool databaseUp = false;
    std::uint64_t databaseErrors = 0;
    // Rows of the history; none without one.
    std::uint64_t historyRowsWritten = 0, historyRowsDropped = 0;
};

// A terminal's configuration reply, with when it was taken.
struct ReceivedConfiguration {
    TerminalConfiguration configuration;
    std::chrono::system_clock::time_point at;
};

// What the service has done since start, as its figures, its status line and the console
// tell it: every scan reported by the polling is counted, timed, kept in the feed and, when
// unknown, among the unknown barcodes; dropped scans and configuration replies are kept
// too. Bounded throughout: terminal numbers come from the network. Main thread only.
class ServiceActivity {
public:
    explicit ServiceActivity(std::string version);

    void scanReported(const ScanReport& report);
    void scansDropped(std::vector<DroppedScan> dropped);
    void configurationReceived(int32_t terminal, const TerminalConfiguration& configuration);
    void webLoginFailed();

    // Answered with a price or NOTFOUND.
    std::uint64_t scansAnswered() const;
    std::uint64_t scans(ScanResult result) const { return metrics_.scans(result); }
    std::vector<FeedScan> lastScans(std::size_t count) const { return feed_.newest(count); }
    std::optional<FeedScan> lastScanOf(int32_t terminal) const;
    std::optional<ReceivedConfiguration> configurationOf(int32_t terminal) const;
    const UnknownBarcodes& unknownBarcodes() const { return unknown_; }
    // The exposition of every figure, those of others as given.
    std::string metricsText(const ServiceFigures& figures);

private:
    void remember(const FeedScan& scan);

    ServiceMetrics metrics_;
    ScanFeed feed_;
    UnknownBarcodes unknown_;
    std::map<int32_t, FeedScan> lastScanOf_;
    std::map<int32_t, ReceivedConfiguration> configurationOf_;
};

} // namespace precivox
