#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace precivox {

using UtcTime = std::chrono::system_clock::time_point;

// One scan as the history keeps it. Texts are Latin-1, as the terminals and the database
// give them.
struct HistoryScan {
    enum class Answer { price, notFound, error, dropped };
    enum class Path { none, plain, rule };
    static constexpr std::size_t kBarcodeBytesKept = 64;

    UtcTime at;
    std::optional<std::int32_t> terminal; // none: a check without a terminal
    std::string address;
    // Its first kBarcodeBytesKept bytes are kept; `barcodeCut` tells that it was longer.
    std::string barcode;
    bool barcodeCut = false;
    Answer answer = Answer::error;
    std::string description, price;
    Path path = Path::none;
    std::optional<std::chrono::milliseconds> wait, service;
};

// Scans of one hour of the box's local time, which starts at `hour`.
struct HourlyScans {
    UtcTime hour;
    std::uint64_t price = 0, notFound = 0, error = 0, dropped = 0;
};

// One terminal number over some days: its scans, and its time connected within those days.
struct TerminalHistory {
    std::int32_t number = 0;
    std::string address; // the last seen
    std::uint64_t scans = 0, notFound = 0;
    std::int64_t connectedSeconds = 0;
    UtcTime lastSeen; // its last scan, or its connection's last moment within the days
};

// A barcode answered NOTFOUND over some days.
struct UnknownBarcode {
    std::string barcode; // Latin-1, its first HistoryScan::kBarcodeBytesKept bytes
    bool cut = false;    // some of those counted were longer
    std::uint64_t count = 0;
    std::vector<std::int32_t> terminals; // distinct, the most recent last, at most 64
    UtcTime firstSeen, lastSeen;
};

} // namespace precivox
