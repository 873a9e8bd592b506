/*
 * Reads the system clock, which follows changes to the wall time.
 */
#include "UtcClock.h"

namespace precivox {

UtcTime SystemUtcClock::now() const {
    return std::chrono::system_clock::now();
}

} // namespace precivox
