#pragma once

#include "Histogram.h"

#include <array>
#include <cstdint>
#include <string>

namespace precivox {

// How a scan ended, as precivox_scans_total{result} counts it.
enum class ScanResult {
    price,    // answered with a price
    notfound, // answered NOTFOUND
    error,    // no answer because of an error
    dropped,  // never priced: queue full or terminal gone
};

// The figures the service exposes to Prometheus, under the names, types and labels the
// HTTP contract lists. Not thread-safe: the main thread updates them and the main
// thread's HTTP handler reads them; figures from other threads must be posted there.
class ServiceMetrics {
public:
    explicit ServiceMetrics(std::string version);

    // Figures others keep, as they stand at the scrape.
    void setTerminals(int64_t connected, uint64_t welcomed, uint64_t gone);
    void setScansDropped(uint64_t count);
    void setScansWaiting(int64_t count);
    void setDatabaseUp(bool up);
    void setDatabaseErrors(uint64_t count);
    void setUnknownBarcodes(int64_t count);
    void setHistoryRows(uint64_t written, uint64_t dropped);

    // What the main thread sees happen.
    // A scan priced, or ended by an error; dropped scans are set above.
    void scanEnded(ScanResult result);
    void scanWaited(double seconds);
    void scanServed(double seconds);
    void webLoginFailed();

    uint64_t scans(ScanResult result) const { return scans_[static_cast<std::size_t>(result)]; }

    // The text exposition format 0.0.4 of every figure.
    std::string exposition() const;

private:
    std::string version_;
    int64_t terminalsConnected_ = 0;
    uint64_t terminalConnections_ = 0;
    uint64_t terminalDisconnects_ = 0;
    std::array<uint64_t, 4> scans_{}; // by ScanResult
    Histogram scanWait_;
    Histogram scanService_;
    int64_t scansWaiting_ = 0;
    bool databaseUp_ = false;
    uint64_t databaseErrors_ = 0;
    int64_t unknownBarcodes_ = 0;
    uint64_t webLoginsFailed_ = 0;
    uint64_t historyRowsWritten_ = 0;
    uint64_t historyRowsDropped_ = 0;
};

} // namespace precivox
