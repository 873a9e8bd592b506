#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>

namespace precivox {

// Console logins by source address. An attempt counts as failed from the moment it
// arrives until its check says the password matched, and an address has one attempt being
// checked at most: guesses sent together gain nothing. After `failures` within `window`
// the address is refused for `lockout`. Bounded: it forgets addresses whose failures are
// all past the window, and while `capacity` addresses are remembered, a new one is refused
// outright rather than let a flood of addresses grow it.
class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;

    enum class Arrival {
        check,     // its password may be checked; say how that ended
        lockedOut, // too many failures, or too many addresses
        checking,  // another attempt from the address is being checked
    };
    enum class Outcome { matched, failed, unchecked };

    explicit LoginThrottle(std::size_t failures = 5,
                           Clock::duration window = std::chrono::seconds(60),
                           Clock::duration lockout = std::chrono::seconds(60),
                           std::size_t capacity = 4096);

    Arrival arrived(uint32_t address, Clock::time_point now);
    // The end of an attempt that arrived to be checked. True when its failure has just
    // locked the address out.
    bool ended(uint32_t address, Outcome outcome, Clock::time_point now);

private:
    struct Record {
        std::deque<Clock::time_point> failures; // within the window, oldest first
        Clock::time_point lockedUntil{};
        bool checking = false; // its last failure is the attempt being checked
    };

    void forgetStale(Clock::time_point now);
    void keepWithinWindow(Record& record, Clock::time_point now) const;

    std::size_t failures_;
    Clock::duration window_;
    Clock::duration lockout_;
    std::size_t capacity_;
    std::unordered_map<uint32_t, Record> records_;
};

} // namespace precivox
