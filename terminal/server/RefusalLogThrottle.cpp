/*
 * Logs a refused address at most once per interval, remembering up to `capacity` addresses by the
 * time each was last logged.
 */
#include "RefusalLogThrottle.h"

namespace precivox {

RefusalLogThrottle::RefusalLogThrottle(Clock::duration interval, std::size_t capacity)
    : interval_(interval), capacity_(capacity) {}

bool RefusalLogThrottle::shouldLog(uint32_t address, Clock::time_point now) {
    if (const auto last = lastLogged_.find(address); last != lastLogged_.end()) {
        if (now - last->second < interval_)
            return false;
        last->second = now;
        return true;
    }
    // When full, entries whose interval has passed are dropped first: they would be logged again
    // anyway, so forgetting them loses nothing.
    if (lastLogged_.size() >= capacity_)
        std::erase_if(lastLogged_,
                      [&](const auto& entry) { return now - entry.second >= interval_; });
    if (lastLogged_.size() >= capacity_)
        return false;
    lastLogged_.emplace(address, now);
    return true;
}

} // namespace precivox
