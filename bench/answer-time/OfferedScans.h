#pragma once

#include "AnswerTimeOptions.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace precivox::answertime {

// What the terminals saw of the scans that fell due within the measured span.
struct ScanOutcome {
    double connectSeconds = 0; // first connect to the last WELCOME
    double spanSeconds = 0;
    int addresses = 0; // source addresses the terminals connected from

    std::size_t offered = 0;
    // Not sent: the program's queue would have dropped them, its bound of waiting scans
    // being reached by the terminal, by its source address, or by all terminals together.
    std::size_t heldBackByTerminal = 0;
    std::size_t heldBackByAddress = 0;
    std::size_t heldBackByQueue = 0;
    std::vector<double> answerMs; // SCAN sent to its answer received, within the deadline
    std::size_t late = 0;         // answered after the deadline
    std::size_t unanswered = 0;   // not answered by the deadline after the span's end
    double largestLagMs = 0;      // how late the generator sent a scan after it fell due

    int unlikeAnswers = 0; // answers that differ from their barcode's first
    int strayAnswers = 0;  // answers that came with no scan waiting
    int errorLines = 0;
    std::string firstErrorLine;
    int closedByProgram = 0;

    std::size_t dropped() const {
        return heldBackByTerminal + heldBackByAddress + heldBackByQueue + late + unanswered;
    }
};

struct SpanHooks {
    std::function<void()> started;
    std::function<void()> ended;
};

// Connects and registers the terminals, then has them scan on the schedule for the
// duration and waits up to the deadline for the last answers. A terminal may have several
// scans waiting: the program answers a terminal's scans in the order they came, which is
// how each answer finds its scan. So that this holds, a scan that the program's queue
// would drop is never sent (see ScanOutcome). Raises std::runtime_error when the
// terminals cannot all connect and register.
ScanOutcome runOfferedScans(const AnswerTimeOptions& options, const SpanHooks& hooks);

} // namespace precivox::answertime
