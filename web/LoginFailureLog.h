#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace precivox {

// Failed console logins in the log, by source address: the first within a minute is a
// line, the others of that minute are counted and their number said with the address's
// next line; a lock-out is one line as it starts. A guesser cannot fill the log, and
// the operator still sees who tried. Bounded like the login throttle.
class LoginFailureLog {
public:
    using Clock = std::chrono::steady_clock;

    explicit LoginFailureLog(Clock::duration quiet = std::chrono::minutes(1),
                             std::size_t capacity = 4096);

    void failed(uint32_t address, Clock::time_point now);
    void lockedOut(uint32_t address, Clock::time_point now);

private:
    struct Said {
        Clock::time_point at;
        std::uint64_t leftOut = 0;
    };

    // The address's record; null when the log is full of addresses still within their
    // minute.
    Said* said(uint32_t address, Clock::time_point now);

    Clock::duration quiet_;
    std::size_t capacity_;
    std::unordered_map<uint32_t, Said> said_;
};

} // namespace precivox
