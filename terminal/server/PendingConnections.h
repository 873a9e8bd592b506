#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

namespace precivox {

// Numbers the server gives its connections in the order it accepts them.
using ConnectionId = uint64_t;

// How many connections may wait for their HELLO. Terminals say HELLO as soon as they are
// connected, so a burst (a whole store reconnecting, all from behind one router) passes;
// a connection that stays silent past the server's grace time counts as silent.
struct PendingLimits {
    std::size_t silentPerAddress = 16;
    std::size_t silent = 256;
    std::size_t all = 1024;
};

// The connections that have not said HELLO yet, by source address. Each operation that
// lets a bound be passed names the connection to close instead: the oldest silent one of
// that address or of all, or, when all are too many, the oldest of the address that holds
// the most, so that a flood from some addresses never pushes out a newcomer from another.
class PendingConnections {
public:
    explicit PendingConnections(PendingLimits limits = {});

    std::optional<ConnectionId> add(ConnectionId id, uint32_t address);
    std::optional<ConnectionId> markSilent(ConnectionId id);
    // The one to close when the server runs short of descriptors; nothing when none waits.
    std::optional<ConnectionId> pickToMakeRoom() const;
    // Registered or closed.
    void remove(ConnectionId id);

    std::size_t size() const { return connections_.size(); }
    std::size_t silentCount() const { return silent_.size(); }
    std::size_t countFrom(uint32_t address) const;
    std::size_t silentCountFrom(uint32_t address) const;

private:
    struct Pending {
        uint32_t address;
        bool silent = false;
    };
    struct Address {
        std::set<ConnectionId> all;
        std::set<ConnectionId> silent;
    };
    // Addresses with the most connections first; of those, the one with the oldest.
    using Crowding = std::tuple<std::size_t, ConnectionId, uint32_t>;
    struct MostCrowdedFirst {
        bool operator()(const Crowding& a, const Crowding& b) const;
    };

    void unrank(uint32_t address, const Address& entry);
    void rank(uint32_t address, const Address& entry);

    PendingLimits limits_;
    std::map<ConnectionId, Pending> connections_;
    std::set<ConnectionId> silent_;
    std::unordered_map<uint32_t, Address> addresses_;
    std::set<Crowding, MostCrowdedFirst> crowding_;
};

} // namespace precivox
