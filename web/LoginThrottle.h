#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>

namespace precivox {

// Failed console logins by source address: after `failures` within `window`, the address
// is refused for `lockout`. Bounded: it forgets addresses whose failures are all past the
// window, and while `capacity` addresses are remembered, a new one is refused outright
// rather than let a flood of addresses grow it.
class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;

    explicit LoginThrottle(std::size_t failures = 5,
                           Clock::duration window = std::chrono::seconds(60),
                           Clock::duration lockout = std::chrono::seconds(60),
                           std::size_t capacity = 4096);

    bool refused(uint32_t address, Clock::time_point now);
    void failed(uint32_t address, Clock::time_point now);

private:
    struct Record {
        std::deque<Clock::time_point> failures; // within the window, oldest first
        Clock::time_point lockedUntil{};
    };

    void forgetStale(Clock::time_point now);

    std::size_t failures_;
    Clock::duration window_;
    Clock::duration lockout_;
    std::size_t capacity_;
    std::unordered_map<uint32_t, Record> records_;
};

} // namespace precivox
