#pragma once

#include "ScanReport.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace precivox {

// Prices asked by address (a web price checker fetching one address per scan) rather than
// scanned at a connected terminal, as the pricing thread answers them.
class AskedPrices {
public:
    virtual ~AskedPrices() = default;

    // The answer a scan of `barcode` gets at this moment, worked out, logged and reported as
    // a scan's, counted for `terminal` (kNoTerminal: none), asked from `from` (IPv4, network
    // byte order), and handed back rather than sent. Nothing while a tick runs: ask again
    // once it has ended.
    virtual std::optional<ScanReport>
    answerAsked(int32_t terminal, uint32_t from, const std::string& barcode,
                std::chrono::steady_clock::time_point arrived) = 0;
};

} // namespace precivox
