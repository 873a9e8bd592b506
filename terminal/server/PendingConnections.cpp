/*
 * Indexes the connections not yet past HELLO three ways: by id, by source address with its silent
 * subset, and in a ranking of addresses by crowding. Every change to an address's set of
 * connections is bracketed by unrank and rank, because the ranking key holds the set's size and
 * oldest id, and a std::set element cannot change in place. An operation that passes a bound
 * removes the victim itself and returns its id for the caller to close.
 */
#include "PendingConnections.h"

namespace precivox {

bool PendingConnections::MostCrowdedFirst::operator()(const Crowding& a, const Crowding& b) const {
    const auto& [countA, oldestA, addressA] = a;
    const auto& [countB, oldestB, addressB] = b;
    // Example: address A with ids 5, 7 and 9 waiting ranks before B with id 2 alone, since 3 > 1;
    // between equal counts, the address with the lower, older oldest id comes first.
    if (countA != countB)
        return countA > countB;
    return oldestA < oldestB;
}

PendingConnections::PendingConnections(PendingLimits limits) : limits_(limits) {}

std::optional<ConnectionId> PendingConnections::add(ConnectionId id, uint32_t address) {
    // The victim is removed before the newcomer is counted, so the newcomer's own address loses
    // its oldest connection when it is the most crowded.
    const auto victim =
        connections_.size() >= limits_.all ? pickToMakeRoom() : std::optional<ConnectionId>();
    if (victim)
        remove(*victim);
    connections_.emplace(id, Pending{address});
    auto& entry = addresses_[address];
    unrank(address, entry);
    entry.all.insert(id);
    rank(address, entry);
    return victim;
}

std::optional<ConnectionId> PendingConnections::markSilent(ConnectionId id) {
    const auto found = connections_.find(id);
    // Unknown or already silent connections change nothing, so repeated calls never count one
    // connection twice.
    if (found == connections_.end() || found->second.silent)
        return std::nullopt;
    found->second.silent = true;
    auto& fromAddress = addresses_[found->second.address].silent;
    fromAddress.insert(id);
    silent_.insert(id);
    std::optional<ConnectionId> victim;
    // Ids grow in accept order, so each set's begin is its oldest. The per-address bound is
    // checked first, and the victim can be the connection just marked.
    if (fromAddress.size() > limits_.silentPerAddress)
        victim = *fromAddress.begin();
    else if (silent_.size() > limits_.silent)
        victim = *silent_.begin();
    if (victim)
        remove(*victim);
    return victim;
}

std::optional<ConnectionId> PendingConnections::pickToMakeRoom() const {
    if (crowding_.empty())
        return std::nullopt;
    return std::get<1>(*crowding_.begin());
}

void PendingConnections::remove(ConnectionId id) {
    const auto found = connections_.find(id);
    if (found == connections_.end())
        return;
    const uint32_t address = found->second.address;
    auto& entry = addresses_[address];
    unrank(address, entry);
    entry.all.erase(id);
    entry.silent.erase(id);
    silent_.erase(id);
    connections_.erase(found);
    // An emptied address is dropped rather than re-ranked, because rank reads an oldest id that an
    // empty set does not have.
    if (entry.all.empty())
        addresses_.erase(address);
    else
        rank(address, entry);
}

std::size_t PendingConnections::countFrom(uint32_t address) const {
    const auto found = addresses_.find(address);
    return found == addresses_.end() ? 0 : found->second.all.size();
}

std::size_t PendingConnections::silentCountFrom(uint32_t address) const {
    const auto found = addresses_.find(address);
    return found == addresses_.end() ? 0 : found->second.silent.size();
}

void PendingConnections::unrank(uint32_t address, const Address& entry) {
    // add calls this on an entry that operator[] has just created, which is empty and not ranked.
    if (!entry.all.empty())
        crowding_.erase({entry.all.size(), *entry.all.begin(), address});
}

void PendingConnections::rank(uint32_t address, const Address& entry) {
    crowding_.insert({entry.all.size(), *entry.all.begin(), address});
}

} // namespace precivox
