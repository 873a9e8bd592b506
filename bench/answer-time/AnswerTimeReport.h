#pragma once

#include "AnswerTimeOptions.h"
#include "OfferedScans.h"
#include "ProgramUsage.h"

#include <optional>
#include <ostream>
#include <string>

namespace precivox::answertime {

// A process's usage at the span's start and end, when it was sampled.
struct UsageSpan {
    capacity::ProgramUsage atStart;
    capacity::ProgramUsage atEnd;
};

struct AnswerTimeFigures {
    const AnswerTimeOptions& options;
    const ScanOutcome& outcome;
    std::optional<UsageSpan> program;
    std::optional<UsageSpan> database;
    double ownCpuSeconds = 0; // the load generator's own, over the span
};

// For a person: what was offered, what was answered and how fast, what it cost.
void printReport(std::ostream& out, const AnswerTimeFigures& figures);

// For a script: one NAME=VALUE a line, numbers only.
void writeSummary(const std::string& path, const AnswerTimeFigures& figures);

} // namespace precivox::answertime
