#pragma once

#include "AnswerTimeOptions.h"

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace precivox::answertime {

using Clock = std::chrono::steady_clock;

// When the scans fall due and which terminal makes each: at an offered rate, at random
// moments as customers come (a Poisson stream) and taken by the terminals in turn; or in
// bursts where every terminal scans at once.
class ScanSchedule {
public:
    ScanSchedule(const AnswerTimeOptions& options, Clock::time_point start);

    struct Due {
        int terminal; // index from 0
        Clock::time_point at;
    };

    Clock::time_point nextDue() const { return nextDue_; }
    // The scans due by `now`, in the order they fell due; appended to `due`.
    void takeDue(Clock::time_point now, std::vector<Due>& due);

private:
    int terminals_;
    Clock::duration burstEvery_;
    std::uint64_t scans_ = 0;
    Clock::time_point nextDue_;
    // Seeded alike on every run, so that both modes see the same moments.
    std::mt19937_64 random_{20260310};
    std::exponential_distribution<double> gapSeconds_;
};

} // namespace precivox::answertime
