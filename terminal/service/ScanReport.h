#pragma once

#include "ScanAnswers.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace precivox {

// The terminal of a price asked by address for no terminal: no terminal has number 0.
inline constexpr int32_t kNoTerminal = 0;

// One scan as it was answered, or not: what the log says of it, what the console's feed
// shows and what the figures count.
struct ScanReport {
    std::chrono::system_clock::time_point at; // when its pricing started
    int32_t terminal = kNoTerminal;
    std::string barcode;      // as the terminal sent it (Latin-1)
    ScanAnswers::Record sent; // what the terminal was sent
    std::string error;        // why it was sent nothing, when an error ended the scan
    std::chrono::steady_clock::duration wait{};    // from its arrival to its pricing
    std::chrono::steady_clock::duration service{}; // from there to the answer handed over
    // A price asked by address: where it was asked from (IPv4, network byte order).
    std::optional<uint32_t> askedFrom;
};

// The scan's log line, one per scan: terminal, barcode, answer, how it was found, how long
// it waited and how long its answer took. An error is logged as one.
void logScan(const ScanReport& report);

} // namespace precivox
