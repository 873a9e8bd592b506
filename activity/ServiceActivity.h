#pragma once

#include "ScanReport.h"
#include "ServiceMetrics.h"
#include "TerminalServer.h"
#include "UnknownBarcodes.h"

#include <cstdint>
#include <string>

namespace precivox {

// Figures that others keep, as they stand when asked.
struct ServiceFigures {
    TerminalServerFigures terminals;
    bool databaseUp = false;
    std::uint64_t databaseErrors = 0;
};

// What the service has done since start, as its figures, its status line and the console
// tell it: every scan reported by the polling is counted, timed and, when unknown, kept.
// Main thread only.
class ServiceActivity {
public:
    explicit ServiceActivity(std::string version);

    void scanReported(const ScanReport& report);

    // Answered with a price or NOTFOUND.
    std::uint64_t scansAnswered() const;
    const UnknownBarcodes& unknownBarcodes() const { return unknown_; }
    // The exposition of every figure, those of others as given.
    std::string metricsText(const ServiceFigures& figures);

private:
    ServiceMetrics metrics_;
    UnknownBarcodes unknown_;
};

} // namespace precivox
