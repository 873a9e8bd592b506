#include "LoginThrottle.h"

namespace precivox {

LoginThrottle::LoginThrottle(std::size_t failures, Clock::duration window, Clock::duration lockout,
                             std::size_t capacity)
    : failures_(failures), window_(window), lockout_(lockout), capacity_(capacity) {}

bool LoginThrottle::refused(uint32_t address, Clock::time_point now) {
    const auto record = records_.find(address);
    if (record != records_.end())
        return now < record->second.lockedUntil;
    if (records_.size() >= capacity_)
        forgetStale(now);
    return records_.size() >= capacity_;
}

void LoginThrottle::failed(uint32_t address, Clock::time_point now) {
    Record& record = records_[address];
    record.failures.push_back(now);
    while (now - record.failures.front() >= window_)
        record.failures.pop_front();
    if (record.failures.size() >= failures_) {
        record.lockedUntil = now + lockout_;
        record.failures.clear();
    }
}

void LoginThrottle::forgetStale(Clock::time_point now) {
    std::erase_if(records_, [&](const auto& entry) {
        const Record& record = entry.second;
        return now >= record.lockedUntil &&
               (record.failures.empty() || now - record.failures.back() >= window_);
    });
}

} // namespace precivox
