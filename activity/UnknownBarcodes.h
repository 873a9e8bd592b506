#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace precivox {

// The barcodes answered NOTFOUND since start, with how often, from which terminals and
// when: what customers look for that the store does not know. Bounded: past `capacity`
// distinct barcodes the least recently seen goes, and each keeps the terminals that
// scanned it most recently, up to `terminalsKept`.
class UnknownBarcodes {
public:
    using WallClock = std::chrono::system_clock;

    struct Entry {
        std::string barcode; // as the terminal sent it (Latin-1)
        std::uint64_t count = 0;
        std::vector<int32_t> terminals; // most recent last
        WallClock::time_point firstSeen, lastSeen;
    };

    explicit UnknownBarcodes(std::size_t capacity = 10000, std::size_t terminalsKept = 64);

    void notFound(const std::string& barcode, int32_t terminal, WallClock::time_point at);

    std::size_t size() const { return entries_.size(); }
    // Most scanned first; among equals, the most recently seen first.
    std::vector<Entry> mostScanned() const;

private:
    std::size_t capacity_;
    std::size_t terminalsKept_;
    std::list<Entry> entries_; // most recently seen first
    std::unordered_map<std::string, std::list<Entry>::iterator> byBarcode_;
};

} // namespace precivox
