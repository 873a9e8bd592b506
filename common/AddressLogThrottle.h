#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace precivox {

// Whether a line about a source address is worth logging: at most `lines` an `interval`
// per address, so that a host that keeps doing the same (connecting and leaving, guessing
// a password) cannot fill the log. It remembers a bounded number of addresses; while that
// many were logged within the interval, others go unlogged.
class AddressLogThrottle {
public:
    using Clock = std::chrono::steady_clock;

    explicit AddressLogThrottle(Clock::duration interval = std::chrono::minutes(1),
                                std::size_t lines = 1, std::size_t capacity = 4096);

    // Nothing when the line is to be left out; otherwise how many lines about the address
    // were left out since the last one logged.
    std::optional<std::size_t> admit(uint32_t address, Clock::time_point now);
    // For a line that is logged whatever came before (a lock-out starting): starts the
    // address's interval anew and returns how many lines were left out since the last one.
    std::size_t restart(uint32_t address, Clock::time_point now);

private:
    struct Window {
        Clock::time_point start;
        std::size_t logged = 0;
        std::size_t leftOut = 0;
    };

    Clock::duration interval_;
    std::size_t lines_;
    std::size_t capacity_;
    std::unordered_map<uint32_t, Window> windows_;
};

} // namespace precivox
