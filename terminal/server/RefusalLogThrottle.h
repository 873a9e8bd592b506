#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace precivox {

// Whether a refused connection is worth a log line: at most one a minute per address, so
// that a host knocking again and again cannot fill the log. It remembers a bounded number
// of addresses; while that many were logged within the minute, others go unlogged.
class RefusalLogThrottle {
public:
    using Clock = std::chrono::steady_clock;

    explicit RefusalLogThrottle(Clock::duration interval = std::chrono::minutes(1),
                                std::size_t capacity = 4096);

    bool shouldLog(uint32_t address, Clock::time_point now);

private:
    Clock::duration interval_;
    std::size_t capacity_;
    std::unordered_map<uint32_t, Clock::time_point> lastLogged_;
};

} // namespace precivox
