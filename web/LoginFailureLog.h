#pragma once

#include "AddressLogThrottle.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace precivox {

// Failed console logins in the log, by source address: the first within a minute is a
// line, the others of that minute are counted and their number said with the address's
// next line; a lock-out is one line as it starts. A guesser cannot fill the log, and
// the operator still sees who tried.
class LoginFailureLog {
public:
    using Clock = AddressLogThrottle::Clock;

    explicit LoginFailureLog(Clock::duration quiet = std::chrono::minutes(1),
                             std::size_t capacity = 4096);

    void failed(uint32_t address, Clock::time_point now);
    void lockedOut(uint32_t address, Clock::time_point now);

private:
    AddressLogThrottle said_;
};

} // namespace precivox
