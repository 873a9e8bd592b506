/*
 * Decides per source address whether a log line may be written, keeping one time window per
 * address in a map. admit opens or renews the window and counts lines logged and left out; restart
 * forces a fresh window. Expired windows are pruned only when the map is full.
 */
#include "AddressLogThrottle.h"

#include <utility>

namespace precivox {

AddressLogThrottle::AddressLogThrottle(Clock::duration interval, std::size_t lines,
                                       std::size_t capacity)
    : interval_(interval), lines_(lines), capacity_(capacity) {}

std::optional<std::size_t> AddressLogThrottle::admit(uint32_t address, Clock::time_point now) {
    auto window = windows_.find(address);
    if (window == windows_.end()) {
        // Pruning happens only when the map is full, so a full map of live windows refuses new
        // addresses.
        if (windows_.size() >= capacity_)
            std::erase_if(windows_,
                          [&](const auto& entry) { return now - entry.second.start >= interval_; });
        if (windows_.size() >= capacity_)
            return std::nullopt;
        window = windows_.emplace(address, Window{now}).first;
    } else if (now - window->second.start >= interval_) {
        window->second.start = now;
        window->second.logged = 0;
    }
    Window& current = window->second;
    if (current.logged == lines_) {
        ++current.leftOut;
        return std::nullopt;
    }
    ++current.logged;
    // Hands back the left-out count and zeroes it: with leftOut 3, this line reports 3 and the
    // next reports 0.
    return std::exchange(current.leftOut, 0);
}

std::size_t AddressLogThrottle::restart(uint32_t address, Clock::time_point now) {
    const auto window = windows_.find(address);
    if (window == windows_.end()) {
        // A new address has nothing left out; admit records it unless the map is full.
        admit(address, now);
        return 0;
    }
    const std::size_t leftOut = window->second.leftOut;
    // Counts the line being logged as the first of the new window.
    window->second = Window{now, 1, 0};
    return leftOut;
}

} // namespace precivox
