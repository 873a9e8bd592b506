#pragma once

#include "TerminalTypes.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace precivox {

// How many scans may wait: per connection, per source address (terminals behind one
// router share it) and in all.
struct ScanLimits {
    std::size_t perTerminal = 8;
    std::size_t perAddress = 64;
    std::size_t total = 1024;
};

using ScanClock = std::chrono::steady_clock;

enum class ScanQueued { Yes, TerminalFull, AddressFull, QueueFull };

// The scans waiting, by slot, taken in turn by source address: the oldest scan of the
// address served least recently among those with scans waiting, so that one host sending
// many scans delays another host's scan by at most one of its own. With one address, or
// scans that never overlap, that is the oldest scan. Every operation is O(log n) in the
// scans waiting (and linear in one slot's few). Not locked itself.
class ScanQueue {
public:
    struct Waiting {
        int slot;
        uint32_t address;
        std::string barcode;
        ScanClock::time_point arrived;
    };

    // `remembered`: how many addresses keep their last turn once served. An address
    // forgotten counts as never served; it is the one served least recently of them all.
    explicit ScanQueue(ScanLimits limits = {}, std::size_t remembered = 4096);

    ScanQueued push(int slot, uint32_t address, std::string barcode, ScanClock::time_point arrived);
    std::optional<Waiting> pop();
    // The slot's scans, oldest first: its connection is gone.
    std::vector<Waiting> dropSlot(int slot);

    std::size_t size() const { return scans_.size(); }
    const ScanLimits& limits() const { return limits_; }

private:
    using Arrival = uint64_t; // arrival order over all scans
    using Turn = uint64_t;    // 0: never served

    Turn lastServed(uint32_t address) const;
    void served(uint32_t address);
    void rank(uint32_t address);
    void unrank(uint32_t address);

    ScanLimits limits_;
    std::size_t remembered_;
    Arrival nextArrival_ = 0;
    Turn turns_ = 0;
    std::unordered_map<Arrival, Waiting> scans_;
    std::array<std::vector<Arrival>, kTerminalSlots> ofSlot_;
    std::unordered_map<uint32_t, std::set<Arrival>> ofAddress_; // only those with scans waiting
    // The addresses with scans waiting, the next to be served first.
    std::set<std::tuple<Turn, Arrival, uint32_t>> order_;
    std::unordered_map<uint32_t, Turn> lastServed_;
    std::map<Turn, uint32_t> servedInTurn_; // the same, to forget the least recent first
};

} // namespace precivox
