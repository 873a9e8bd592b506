// Terminals scanning a running Precivox at an offered rate, or all at once: times each
// scan from its SCAN sent to its answer received, counts the scans dropped and, given the
// pids, samples the program's and the database server's CPU over the same span. Run by
// bench/answer-time/answer-time.sh.
#include "AnswerTimeOptions.h"
#include "AnswerTimeReport.h"
#include "DescriptorLimit.h"
#include "OfferedScans.h"
#include "ProgramUsage.h"

#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>

using namespace precivox::answertime;
using precivox::capacity::ownCpuSeconds;
using precivox::capacity::readProgramUsage;

namespace {

std::optional<UsageSpan> startSpan(pid_t pid) {
    if (pid == 0)
        return std::nullopt;
    return UsageSpan{readProgramUsage(pid), {}};
}

void endSpan(std::optional<UsageSpan>& span, pid_t pid) {
    if (span)
        span->atEnd = readProgramUsage(pid);
}

} // namespace

int main(int argc, char** argv) {
    AnswerTimeOptions options;
    try {
        options = parseAnswerTimeOptions(argc, argv);
    } catch (const std::invalid_argument& error) {
        std::cerr << "answer_time_load: " << error.what() << '\n' << kAnswerTimeUsage;
        return 2;
    }
    try {
        precivox::capacity::raiseDescriptorLimit(options.terminals);
        std::optional<UsageSpan> program, database;
        double ownCpuAtStart = 0, ownCpu = 0;
        const SpanHooks hooks{[&] {
                                  program = startSpan(options.programPid);
                                  database = startSpan(options.databasePid);
                                  ownCpuAtStart = ownCpuSeconds();
                              },
                              [&] {
                                  ownCpu = ownCpuSeconds() - ownCpuAtStart;
                                  endSpan(program, options.programPid);
                                  endSpan(database, options.databasePid);
                              }};
        const ScanOutcome outcome = runOfferedScans(options, hooks);
        const AnswerTimeFigures figures{options, outcome, program, database, ownCpu};
        printReport(std::cout, figures);
        if (!options.summaryFile.empty())
            writeSummary(options.summaryFile, figures);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "answer_time_load: " << error.what() << '\n';
        return 1;
    }
}
