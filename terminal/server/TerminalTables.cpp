#include "TerminalTables.h"

#include <algorithm>

namespace precivox {

TerminalTables::TerminalTables(ScanLimits limits) : limits_(limits), slots_{} {}

std::optional<int> TerminalTables::occupy(int32_t terminal, uint32_t networkAddress) {
    for (int slot = 0; slot < kTerminalSlots; ++slot) {
        if (slots_.terminals[slot] == 0) {
            slots_.terminals[slot] = terminal;
            slots_.addresses[slot] = networkAddress;
            ++slots_.count;
            return slot;
        }
    }
    return std::nullopt;
}

std::vector<Scan> TerminalTables::release(int slot) {
    std::vector<Scan> dropped;
    std::erase_if(scans_, [&](WaitingScan& scan) {
        if (scan.slot != slot)
            return false;
        forgetScan(slot);
        dropped.push_back({slots_.terminals[slot], std::move(scan.barcode), scan.arrived});
        return true;
    });
    std::erase_if(configs_, [&](const auto& config) { return config.first == slot; });
    slots_.terminals[slot] = 0;
    slots_.addresses[slot] = 0;
    --slots_.count;
    return dropped;
}

void TerminalTables::snapshot(TTabConectados& table) const {
    table = slots_;
}

ScanQueued TerminalTables::pushScan(int slot, std::string barcode, ScanClock::time_point arrived) {
    if (scansOfSlot_[slot] >= limits_.perTerminal)
        return ScanQueued::TerminalFull;
    const auto address = scansOfAddress_.find(slots_.addresses[slot]);
    if (address != scansOfAddress_.end() && address->second >= limits_.perAddress)
        return ScanQueued::AddressFull;
    if (scans_.size() >= limits_.total)
        return ScanQueued::QueueFull;
    ++scansOfSlot_[slot];
    ++scansOfAddress_[slots_.addresses[slot]];
    scans_.push_back({slot, std::move(barcode), arrived});
    return ScanQueued::Yes;
}

std::optional<Scan> TerminalTables::popScan() {
    if (scans_.empty())
        return std::nullopt;
    WaitingScan scan = std::move(scans_.front());
    scans_.pop_front();
    forgetScan(scan.slot);
    return Scan{slots_.terminals[scan.slot], std::move(scan.barcode), scan.arrived};
}

void TerminalTables::forgetScan(int slot) {
    --scansOfSlot_[slot];
    const auto address = scansOfAddress_.find(slots_.addresses[slot]);
    if (--address->second == 0)
        scansOfAddress_.erase(address);
}

ConfigQueued TerminalTables::pushConfig(int slot, const TConfigTerminal& config) {
    const auto older = std::find_if(configs_.begin(), configs_.end(),
                                    [&](const auto& waiting) { return waiting.first == slot; });
    const bool replaced = older != configs_.end();
    if (replaced)
        configs_.erase(older);
    TConfigTerminal reply = config;
    reply.terminal = slots_.terminals[slot];
    configs_.emplace_back(slot, reply);
    return replaced ? ConfigQueued::ReplacedOlder : ConfigQueued::Yes;
}

std::optional<TConfigTerminal> TerminalTables::popConfig() {
    if (configs_.empty())
        return std::nullopt;
    const TConfigTerminal config = configs_.front().second;
    configs_.pop_front();
    return config;
}

} // namespace precivox
