/*
 * Keeps the slot table that snapshot copies out, a count of registrations per address, the scan
 * queue and a FIFO of configuration replies, all keyed by slot. occupy fills the first empty slot
 * and raises the address count; release undoes both and discards what waits for the slot.
 */
#include "TerminalTables.h"

#include <algorithm>

namespace precivox {

TerminalTables::TerminalTables(ScanLimits scans, RegistrationLimits registration)
    : registration_(registration), slots_{}, scans_(scans) {
    // Clamped so a larger setting cannot place terminals in slots 1022 or 1023.
    registration_.slots = std::min<std::size_t>(registration_.slots, kUsableSlots);
}

std::variant<int, SlotRefusal> TerminalTables::occupy(int32_t terminal, uint32_t networkAddress) {
    const auto fromAddress = registeredFrom_.find(networkAddress);
    // Checked before the table, so an address at its limit gets AddressFull even when the table is
    // full too.
    if (fromAddress != registeredFrom_.end() && fromAddress->second >= registration_.perAddress)
        return SlotRefusal::AddressFull;
    const int slots = static_cast<int>(registration_.slots);
    const auto free = std::find(slots_.terminals, slots_.terminals + slots, 0);
    if (free == slots_.terminals + slots)
        return SlotRefusal::TableFull;
    const int slot = static_cast<int>(free - slots_.terminals);
    slots_.terminals[slot] = terminal;
    slots_.addresses[slot] = networkAddress;
    ++slots_.count;
    ++registeredFrom_[networkAddress];
    return slot;
}

std::vector<Scan> TerminalTables::release(int slot) {
    std::vector<Scan> dropped;
    for (auto& scan : scans_.dropSlot(slot))
        dropped.push_back({slots_.terminals[slot], std::move(scan.barcode), scan.arrived});
    std::erase_if(configs_, [&](const auto& config) { return config.first == slot; });
    const auto fromAddress = registeredFrom_.find(slots_.addresses[slot]);
    if (--fromAddress->second == 0)
        registeredFrom_.erase(fromAddress);
    slots_.terminals[slot] = 0;
    slots_.addresses[slot] = 0;
    --slots_.count;
    return dropped;
}

void TerminalTables::snapshot(TTabConectados& table) const {
    table = slots_;
}

ScanQueued TerminalTables::pushScan(int slot, std::string barcode, ScanClock::time_point arrived) {
    return scans_.push(slot, slots_.addresses[slot], std::move(barcode), arrived);
}

std::optional<Scan> TerminalTables::popScan() {
    auto scan = scans_.pop();
    if (!scan)
        return std::nullopt;
    // The number is read at pop time; release drops a slot's scans, so the slot still holds the
    // terminal that scanned.
    return Scan{slots_.terminals[scan->slot], std::move(scan->barcode), scan->arrived};
}

ConfigQueued TerminalTables::pushConfig(int slot, const TConfigTerminal& config) {
    const auto older = std::find_if(configs_.begin(), configs_.end(),
                                    [&](const auto& waiting) { return waiting.first == slot; });
    const bool replaced = older != configs_.end();
    // The newer reply goes to the back, behind any replies queued since the older one.
    if (replaced)
        configs_.erase(older);
    TConfigTerminal reply = config;
    // Overwritten with the slot's terminal, whatever the connection sent.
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
