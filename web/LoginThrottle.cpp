/*
 * arrived and ended bracket one attempt: arrived stores a provisional failure time and marks the
 * address checking. ended takes that time back unless the check failed, and locks the address once
 * the window holds `failures` of them. Records are dropped only by forgetStale, which runs only
 * when the map is full.
 */
#include "LoginThrottle.h"

namespace precivox {

LoginThrottle::LoginThrottle(std::size_t failures, Clock::duration window, Clock::duration lockout,
                             std::size_t capacity)
    : failures_(failures), window_(window), lockout_(lockout), capacity_(capacity) {}

LoginThrottle::Arrival LoginThrottle::arrived(uint32_t address, Clock::time_point now) {
    auto record = records_.find(address);
    if (record == records_.end()) {
        // Sweeps only when the map is full, and refuses the newcomer if the sweep freed nothing.
        if (records_.size() >= capacity_)
            forgetStale(now);
        if (records_.size() >= capacity_)
            return Arrival::lockedOut;
        record = records_.emplace(address, Record{}).first;
    }
    Record& from = record->second;
    if (now < from.lockedUntil)
        return Arrival::lockedOut;
    if (from.checking)
        return Arrival::checking;
    keepWithinWindow(from, now);
    from.failures.push_back(now);
    from.checking = true;
    return Arrival::check;
}

bool LoginThrottle::ended(uint32_t address, Outcome outcome, Clock::time_point now) {
    const auto record = records_.find(address);
    if (record == records_.end() || !record->second.checking)
        return false;
    Record& from = record->second;
    from.checking = false;
    if (outcome != Outcome::failed) {
        // Checking blocks further arrivals, so the newest time is the one this attempt stored.
        from.failures.pop_back();
        return false;
    }
    keepWithinWindow(from, now);
    // With the defaults, the fifth failure within 60 seconds locks the address for 60 seconds and
    // clears its history.
    if (from.failures.size() < failures_)
        return false;
    from.lockedUntil = now + lockout_;
    from.failures.clear();
    return true;
}

void LoginThrottle::keepWithinWindow(Record& record, Clock::time_point now) const {
    while (!record.failures.empty() && now - record.failures.front() >= window_)
        record.failures.pop_front();
}

void LoginThrottle::forgetStale(Clock::time_point now) {
    std::erase_if(records_, [&](const auto& entry) {
        const Record& record = entry.second;
        return !record.checking && now >= record.lockedUntil &&
               (record.failures.empty() || now - record.failures.back() >= window_);
    });
}

} // namespace precivox
