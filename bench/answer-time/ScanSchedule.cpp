/*
 * Implements ScanSchedule's catch-up loop: each takeDue call appends every scan due at or before
 * now, stamped with its own due moment, and advances nextDue_ by the burst period or by a random
 * gap.
 */
#include "ScanSchedule.h"

namespace precivox::answertime {

ScanSchedule::ScanSchedule(const AnswerTimeOptions& options, Clock::time_point start)
    : terminals_(options.terminals), burstEvery_(options.burstEvery), nextDue_(start),
      gapSeconds_(options.rate) {}

void ScanSchedule::takeDue(Clock::time_point now, std::vector<Due>& due) {
    while (nextDue_ <= now) {
        if (burstEvery_ > Clock::duration::zero()) {
            for (int terminal = 0; terminal < terminals_; ++terminal)
                due.push_back({terminal, nextDue_});
            nextDue_ += burstEvery_;
        } else {
            due.push_back(
                {static_cast<int>(scans_++ % static_cast<std::uint64_t>(terminals_)), nextDue_});
            nextDue_ += std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(gapSeconds_(random_)));
        }
    }
}

} // namespace precivox::answertime
