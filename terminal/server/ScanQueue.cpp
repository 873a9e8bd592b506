/*
 * Holds the waiting scans in scans_, keyed by arrival number and indexed by slot for dropSlot and
 * by address for fairness. order_ ranks the addresses that have scans by their last turn served,
 * then by their oldest arrival. Each change to an address's last turn or oldest arrival is
 * bracketed by unrank and rank, because an entry in order_ can only be erased under the exact key
 * it was stored with.
 */
#include "ScanQueue.h"

#include <algorithm>

namespace precivox {

ScanQueue::ScanQueue(ScanLimits limits, std::size_t remembered)
    : limits_(limits), remembered_(remembered) {}

ScanQueued ScanQueue::push(int slot, uint32_t address, std::string barcode,
                           ScanClock::time_point arrived) {
    // Bounds are checked per terminal, then per address, then in all. The first one hit is
    // reported and nothing is stored. `slot` indexes a fixed array, so it must be below
    // kTerminalSlots.
    if (ofSlot_[slot].size() >= limits_.perTerminal)
        return ScanQueued::TerminalFull;
    const auto fromAddress = ofAddress_.find(address);
    if (fromAddress != ofAddress_.end() && fromAddress->second.size() >= limits_.perAddress)
        return ScanQueued::AddressFull;
    if (scans_.size() >= limits_.total)
        return ScanQueued::QueueFull;
    const Arrival arrival = nextArrival_++;
    scans_.emplace(arrival, Waiting{slot, address, std::move(barcode), arrived});
    ofSlot_[slot].push_back(arrival);
    auto& waiting = ofAddress_[address];
    waiting.insert(arrival);
    // Only a first scan needs ranking: later scans have higher arrival numbers, so the address's
    // key in order_ does not change.
    if (waiting.size() == 1)
        rank(address);
    return ScanQueued::Yes;
}

std::optional<ScanQueue::Waiting> ScanQueue::pop() {
    if (order_.empty())
        return std::nullopt;
    // Example: A queues arrivals 0, 1 and 2, and B queues arrival 3, both never served. A's 0 goes
    // first and A then takes turn 1, so B's 3 is served before A's 1.
    const auto [turn, arrival, address] = *order_.begin();
    order_.erase(order_.begin());
    auto scan = scans_.extract(arrival);
    auto& ofSlot = ofSlot_[scan.mapped().slot];
    ofSlot.erase(std::find(ofSlot.begin(), ofSlot.end(), arrival));
    auto waiting = ofAddress_.find(address);
    waiting->second.erase(waiting->second.begin());
    // Served before re-ranking, so the address re-enters order_ with its new, latest turn.
    served(address);
    if (waiting->second.empty())
        ofAddress_.erase(waiting);
    else
        rank(address);
    return std::move(scan.mapped());
}

std::vector<ScanQueue::Waiting> ScanQueue::dropSlot(int slot) {
    std::vector<Waiting> dropped;
    auto& ofSlot = ofSlot_[slot];
    if (ofSlot.empty())
        return dropped;
    // A slot's scans all come from the address its connection comes from.
    const uint32_t address = scans_.at(ofSlot.front()).address;
    // Unranked before its oldest arrival can change. An address that still has scans from other
    // slots is ranked again, its last turn left untouched by the drop.
    unrank(address);
    auto& waiting = ofAddress_[address];
    for (const Arrival arrival : ofSlot) {
        waiting.erase(arrival);
        dropped.push_back(std::move(scans_.extract(arrival).mapped()));
    }
    ofSlot.clear();
    if (waiting.empty())
        ofAddress_.erase(address);
    else
        rank(address);
    return dropped;
}

ScanQueue::Turn ScanQueue::lastServed(uint32_t address) const {
    const auto found = lastServed_.find(address);
    return found == lastServed_.end() ? 0 : found->second;
}

// Remembered beyond the address's scans, also while it has no terminal connected: a host
// that lets its queue run dry, or reconnects, must not come back as never served.
void ScanQueue::served(uint32_t address) {
    const Turn turn = ++turns_;
    auto [entry, added] = lastServed_.try_emplace(address, turn);
    // A re-served address drops its old turn from servedInTurn_, keeping one entry there per
    // remembered address.
    if (!added) {
        servedInTurn_.erase(entry->second);
        entry->second = turn;
    }
    servedInTurn_.emplace(turn, address);
    // Once more addresses are remembered than `remembered`, the least recently served one is
    // forgotten. If it has scans waiting, its key falls to turn 0, so it is unranked under the old
    // key and ranked again under the new one.
    if (lastServed_.size() <= remembered_)
        return;
    const auto [oldest, forgotten] = *servedInTurn_.begin();
    const bool waiting = ofAddress_.contains(forgotten);
    if (waiting)
        unrank(forgotten);
    servedInTurn_.erase(servedInTurn_.begin());
    lastServed_.erase(forgotten);
    if (waiting)
        rank(forgotten);
}

void ScanQueue::rank(uint32_t address) {
    // at() throws for an address without scans waiting, so this and unrank are only called while
    // the address has some.
    order_.emplace(lastServed(address), *ofAddress_.at(address).begin(), address);
}

void ScanQueue::unrank(uint32_t address) {
    order_.erase({lastServed(address), *ofAddress_.at(address).begin(), address});
}

} // namespace precivox
