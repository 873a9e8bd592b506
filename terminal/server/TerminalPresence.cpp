/*
 * Tracks registered terminals for the log and the counters: welcomed opens a stay, gone closes it
 * with a departure warning, and bound terminals carry an absence from construction or departure
 * until they register again. checkAbsences warns once per absence past the limit, and welcomed
 * logs the return only after such a warning.
 */
#include "TerminalPresence.h"

#include "ListenAddress.h"
#include "Log.h"

#include <cstdio>
#include <string>

namespace precivox {

TerminalPresence::TerminalPresence(const std::map<int32_t, std::optional<uint32_t>>& boundTerminals,
                                   Clock::time_point start, Clock::duration absenceLimit)
    : absenceLimit_(absenceLimit), bound_(boundTerminals) {
    // Every bound terminal starts absent, so one that never registers is warned about once the
    // limit has passed since start.
    for (const auto& [terminal, address] : bound_)
        absentSince_[terminal] = Absence{start};
}

void TerminalPresence::welcomed(int32_t terminal, uint32_t networkAddress, Clock::time_point now) {
    ++welcomed_;
    // Overwrites any earlier stay, so a terminal registering again without a gone call keeps only
    // the newest address and times.
    present_[terminal] = Stay{networkAddress, now, WallClock::now()};
    const auto absence = absentSince_.find(terminal);
    if (absence == absentSince_.end())
        return;
    if (absence->second.warned)
        logInfo(lcTerminalServer, "terminal " + std::to_string(terminal) + " is back from " +
                                      formatIpv4(networkAddress) + " after " +
                                      describeDuration(now - absence->second.since) + " away");
    absentSince_.erase(absence);
}

void TerminalPresence::gone(int32_t terminal, std::size_t scansDropped, Clock::time_point now) {
    const auto stay = present_.find(terminal);
    // A terminal that was never welcomed, or is already gone, changes nothing, not even the count.
    if (stay == present_.end())
        return;
    ++gone_;
    const std::string address = formatIpv4(stay->second.address);
    // The throttle gives nothing when this address is over its allowance; otherwise it gives how
    // many departures it held back, which are reported before this one.
    if (const auto leftOut = departuresLog_.admit(stay->second.address, now)) {
        if (*leftOut > 0)
            logWarning(lcTerminalServer, std::to_string(*leftOut) + " departures from " + address +
                                             " were left out of the log");
        logWarning(lcTerminalServer, "terminal " + std::to_string(terminal) + " (" + address +
                                         ") disconnected after " +
                                         describeDuration(now - stay->second.since) + " connected");
        if (scansDropped > 0)
            logWarning(lcTerminalServer, "terminal " + std::to_string(terminal) +
                                             " gone: " + std::to_string(scansDropped) +
                                             " of its scans dropped unanswered");
    }
    // The stay is removed even when its lines were throttled; only bound terminals start a new
    // absence.
    present_.erase(stay);
    if (bound_.contains(terminal))
        absentSince_[terminal] = Absence{now};
}

void TerminalPresence::checkAbsences(Clock::time_point now) {
    for (auto& [terminal, absence] : absentSince_) {
        // Exactly the limit stays quiet: with 60 s, 60 s away is silent and 61 s warns, once.
        if (absence.warned || now - absence.since <= absenceLimit_)
            continue;
        absence.warned = true;
        // Cannot miss, since absences are only created for keys of bound_.
        const auto& address = bound_.at(terminal);
        logWarning(
            lcTerminalServer,
            "terminal " + std::to_string(terminal) + ", bound to " +
                (address ? formatIpv4(*address) : std::string("no valid address")) +
                ", has been away for more than " +
                std::to_string(
                    std::chrono::duration_cast<std::chrono::seconds>(absenceLimit_).count()) +
                " s");
    }
}

std::optional<TerminalPresence::WallClock::time_point>
TerminalPresence::connectedSince(int32_t terminal) const {
    const auto stay = present_.find(terminal);
    if (stay == present_.end())
        return std::nullopt;
    return stay->second.wallSince;
}

// Truncates to whole seconds and picks units by size: 3725 s gives 3725/3600 = 1 h and 3725/60 %
// 60 = 2, so "1 h 02 min"; the seconds are dropped past an hour.
std::string describeDuration(std::chrono::steady_clock::duration duration) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    char text[48];
    if (seconds < 60)
        std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(seconds));
    else if (seconds < 3600)
        std::snprintf(text, sizeof text, "%lld min %02lld s", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%lld h %02lld min",
                      static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60));
    return text;
}

} // namespace precivox
