#pragma once

#include "TerminalTypes.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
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

struct Scan {
    int32_t terminal;
    std::string barcode;
    ScanClock::time_point arrived;
};

enum class ScanQueued { Yes, TerminalFull, AddressFull, QueueFull };
enum class ConfigQueued { Yes, ReplacedOlder };

// What the I/O thread and the callers share: the slots, the scans and the replies
// waiting. A slot stands for the one connection that holds it, so what waits is kept by
// slot and goes with it. Not locked itself: the server holds its lock around every call.
class TerminalTables {
public:
    explicit TerminalTables(ScanLimits limits = {});

    // The first free slot, or nothing when all 1024 are taken.
    std::optional<int> occupy(int32_t terminal, uint32_t networkAddress);
    // Frees the slot and drops the scans and the reply its connection left waiting;
    // returns the scans that went with it.
    std::vector<Scan> release(int slot);
    void snapshot(TTabConectados& table) const;

    ScanQueued pushScan(int slot, std::string barcode, ScanClock::time_point arrived);
    std::optional<Scan> popScan();
    std::size_t scansWaiting() const { return scans_.size(); }

    // A slot has at most one reply waiting: the newest replaces an older one.
    ConfigQueued pushConfig(int slot, const TConfigTerminal& config);
    std::optional<TConfigTerminal> popConfig();

    const ScanLimits& scanLimits() const { return limits_; }

private:
    struct WaitingScan {
        int slot;
        std::string barcode;
        ScanClock::time_point arrived;
    };

    void forgetScan(int slot);

    ScanLimits limits_;
    TTabConectados slots_;
    std::deque<WaitingScan> scans_;
    std::array<std::size_t, kTerminalSlots> scansOfSlot_{};
    std::unordered_map<uint32_t, std::size_t> scansOfAddress_;
    std::deque<std::pair<int, TConfigTerminal>> configs_; // by slot, oldest first
};

} // namespace precivox
