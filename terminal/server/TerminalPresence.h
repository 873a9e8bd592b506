#pragma once

#include "AddressLogThrottle.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

namespace precivox {

// Comings and goings of registered terminals, as the log and the figures tell them: a
// terminal that leaves is a warning saying how long it stayed; a terminal bound to an
// address in [Terminais] that stays away longer than `absenceLimit` is one warning, and its
// return one line. Not locked itself: the server holds its lock around every call.
class TerminalPresence {
public:
    using Clock = std::chrono::steady_clock;
    using WallClock = std::chrono::system_clock;

    // The bound terminals are counted away from `start` until they first register.
    TerminalPresence(const std::map<int32_t, std::optional<uint32_t>>& boundTerminals,
                     Clock::time_point start,
                     Clock::duration absenceLimit = std::chrono::seconds(60));

    void welcomed(int32_t terminal, uint32_t networkAddress, Clock::time_point now);
    // `scansDropped`: its scans that were waiting, never to be answered. The lines of a host
    // whose terminals come and go again and again are bounded (ten a minute).
    void gone(int32_t terminal, std::size_t scansDropped, Clock::time_point now);
    // Logs the bound terminals that have just been away longer than the limit.
    void checkAbsences(Clock::time_point now);
    bool watchesAbsences() const { return !bound_.empty(); }

    // When the terminal registered, by the wall clock; nothing when it is not registered.
    std::optional<WallClock::time_point> connectedSince(int32_t terminal) const;
    std::uint64_t welcomedCount() const { return welcomed_; }
    std::uint64_t goneCount() const { return gone_; }

private:
    struct Stay {
        uint32_t address;
        Clock::time_point since;
        WallClock::time_point wallSince;
    };
    struct Absence {
        Clock::time_point since;
        bool warned = false;
    };

    Clock::duration absenceLimit_;
    AddressLogThrottle departuresLog_{std::chrono::minutes(1), 10};
    std::map<int32_t, std::optional<uint32_t>> bound_;
    std::unordered_map<int32_t, Stay> present_;
    std::map<int32_t, Absence> absentSince_; // bound terminals only
    std::uint64_t welcomed_ = 0;
    std::uint64_t gone_ = 0;
};

// "45 s", "3 min 05 s", "2 h 07 min": how long a terminal stayed or was away.
std::string describeDuration(std::chrono::steady_clock::duration duration);

} // namespace precivox
