#pragma once

#include "DateTime.h"

namespace precivox::test {

// The time the promotion tests, the window and the benchmarks see, set by the test.
struct FixedClock : Clock {
    DateTime time{2026, 3, 10, 10, 0, 0, 0};
    DateTime now() const override { return time; }
};

} // namespace precivox::test
