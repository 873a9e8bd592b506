#pragma once

#include "ScanQueue.h"
#include "TerminalTypes.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace precivox {

// How many terminals may be registered: from one source address, and in all.
struct RegistrationLimits {
    std::size_t perAddress = 64;
    std::size_t slots = kUsableSlots; // at most kUsableSlots
};

enum class SlotRefusal { AddressFull, TableFull };

struct Scan {
    int32_t terminal;
    std::string barcode;
    ScanClock::time_point arrived;
};

enum class ConfigQueued { Yes, ReplacedOlder };

// The slots, the scans and the replies waiting. A slot stands for the one connection that
// holds it, so what waits is kept by slot and goes with it. Not locked itself: the session
// core holds its lock around every call.
class TerminalTables {
public:
    explicit TerminalTables(ScanLimits scans = {}, RegistrationLimits registration = {});

    // The first free slot, or why there is none for that address.
    std::variant<int, SlotRefusal> occupy(int32_t terminal, uint32_t networkAddress);
    // Frees the slot and drops the scans and the reply its connection left waiting;
    // returns the scans that went with it.
    std::vector<Scan> release(int slot);
    void snapshot(TTabConectados& table) const;

    ScanQueued pushScan(int slot, std::string barcode, ScanClock::time_point arrived);
    // The next scan in turn by source address (ScanQueue).
    std::optional<Scan> popScan();
    std::size_t scansWaiting() const { return scans_.size(); }

    // A slot has at most one reply waiting: the newest replaces an older one.
    ConfigQueued pushConfig(int slot, const TConfigTerminal& config);
    std::optional<TConfigTerminal> popConfig();

    const ScanLimits& scanLimits() const { return scans_.limits(); }
    const RegistrationLimits& registrationLimits() const { return registration_; }

private:
    RegistrationLimits registration_;
    TTabConectados slots_;
    std::unordered_map<uint32_t, std::size_t> registeredFrom_;
    ScanQueue scans_;
    std::deque<std::pair<int, TConfigTerminal>> configs_; // by slot, oldest first
};

} // namespace precivox
