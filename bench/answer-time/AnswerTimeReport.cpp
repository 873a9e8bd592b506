/*
 * Renders one run's ScanOutcome and CPU samples in two forms: readable sentences through
 * printReport and NAME=VALUE lines through writeSummary. Both derive the same figures through the
 * local helpers. These are the percentiles and maximum of the answer times within the deadline,
 * and each process's CPU time as a percent of one core over the measured span. The helpers give 0
 * for empty or absent input, so a run with no timely answer or no sampled pid still reports.
 */
#include "AnswerTimeReport.h"

#include "BenchSupport.h"

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <stdexcept>
#include <vector>

namespace precivox::answertime {

namespace {

// CPU seconds over wall seconds as a percent of one core. For example, 3 CPU seconds over a 20 s
// span gives 15, and several busy threads can push it past 100. A span of zero gives 0 instead of
// dividing by it.
double percentOfOneCore(double cpuSeconds, double wallSeconds) {
    return wallSeconds > 0 ? 100 * cpuSeconds / wallSeconds : 0;
}

// An absent span, where no pid was given, gives 0. Otherwise the CPU used is the end sample minus
// the start sample.
double percentOfOneCore(const std::optional<UsageSpan>& usage, double wallSeconds) {
    return usage
               ? percentOfOneCore(usage->atEnd.cpuSeconds - usage->atStart.cpuSeconds, wallSeconds)
               : 0;
}

// Keeps an empty vector away from bench::percentile; fraction 0.5 gives the median and 0.99 the
// p99.
double percentileOf(const std::vector<double>& values, double fraction) {
    return values.empty() ? 0 : bench::percentile(values, fraction);
}

// Gives 0 when no scan was answered in time, so the end iterator is never dereferenced.
double maxOf(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

} // namespace

void printReport(std::ostream& out, const AnswerTimeFigures& figures) {
    const auto& options = figures.options;
    const auto& outcome = figures.outcome;
    const auto& answered = outcome.answerMs;
    // One decimal for the seconds and milliseconds below; the integer counts print unaffected.
    out << std::fixed << std::setprecision(1);
    out << "terminals: " << options.terminals << " from " << outcome.addresses
        << (outcome.addresses == 1 ? " address" : " addresses") << ", all welcomed "
        << outcome.connectSeconds << " s after the first connect\n";
    out << "offered: ";
    if (options.burstEvery.count() > 0)
        out << "every terminal at once, every " << options.burstEvery.count() << " s";
    else
        out << options.rate << " scans a second on average, at random moments";
    out << ", " << outcome.offered << " scans over " << outcome.spanSeconds
        << " s; the generator sent them at most " << outcome.largestLagMs
        << " ms after they fell due\n";
    // The dropped total is ScanOutcome::dropped(), the sum of the three held-back counts, the late
    // ones and the unanswered ones. The parenthesis breaks it into those parts.
    out << "answered within " << options.deadline.count() << " ms: " << answered.size()
        << "; dropped: " << outcome.dropped() << " (held back at the program's bounds of waiting"
        << " scans: " << outcome.heldBackByTerminal << " by a terminal's, "
        << outcome.heldBackByAddress << " by an address's, " << outcome.heldBackByQueue
        << " by all terminals'; answered late " << outcome.late << "; never answered "
        << outcome.unanswered << ")\n";
    out << "SCAN sent to answer received: p50 " << percentileOf(answered, 0.5) << " ms, p99 "
        << percentileOf(answered, 0.99) << " ms, max " << maxOf(answered) << " ms\n";
    out << "answers unlike their barcode's first: " << outcome.unlikeAnswers
        << "; with no scan waiting: " << outcome.strayAnswers
        << "; connections closed by the program: " << outcome.closedByProgram
        << "; error lines: " << outcome.errorLines;
    // firstErrorLine is filled only when an ERROR line came, so it is shown only then.
    if (outcome.errorLines > 0)
        out << " (first: " << outcome.firstErrorLine << ")";
    out << '\n';
    // The CPU shares get two decimals.
    out << std::setprecision(2);
    // The program and database lines appear only when their pid was sampled, while the generator's
    // own CPU is always reported.
    if (figures.program)
        out << "precivox CPU: " << percentOfOneCore(figures.program, outcome.spanSeconds)
            << " % of one core\n";
    if (figures.database)
        out << "database server CPU: " << percentOfOneCore(figures.database, outcome.spanSeconds)
            << " % of one core\n";
    out << "load generator CPU: " << percentOfOneCore(figures.ownCpuSeconds, outcome.spanSeconds)
        << " % of one core\n";
}

// Throws std::runtime_error when the file cannot be opened for writing, and replaces any earlier
// content. Unlike printReport, every key is always written, including the CPU ones as 0 when a pid
// was not sampled. A script therefore always finds the same keys.
void writeSummary(const std::string& path, const AnswerTimeFigures& figures) {
    std::ofstream out(path);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    const auto& outcome = figures.outcome;
    const auto& answered = outcome.answerMs;
    // Two decimals for every fractional figure, milliseconds and percentages alike.
    out << std::fixed << std::setprecision(2);
    out << "terminals=" << figures.options.terminals << '\n'
        << "addresses=" << outcome.addresses << '\n'
        << "span_seconds=" << outcome.spanSeconds << '\n'
        << "offered=" << outcome.offered << '\n'
        << "answered=" << answered.size() << '\n'
        << "dropped=" << outcome.dropped() << '\n'
        << "held_back_terminal=" << outcome.heldBackByTerminal << '\n'
        << "held_back_address=" << outcome.heldBackByAddress << '\n'
        << "held_back_queue=" << outcome.heldBackByQueue << '\n'
        << "late=" << outcome.late << '\n'
        << "unanswered=" << outcome.unanswered << '\n'
        << "p50_ms=" << percentileOf(answered, 0.5) << '\n'
        << "p99_ms=" << percentileOf(answered, 0.99) << '\n'
        << "max_ms=" << maxOf(answered) << '\n'
        << "largest_lag_ms=" << outcome.largestLagMs << '\n'
        << "unlike_answers=" << outcome.unlikeAnswers << '\n'
        << "stray_answers=" << outcome.strayAnswers << '\n'
        << "closed_by_program=" << outcome.closedByProgram << '\n'
        << "error_lines=" << outcome.errorLines << '\n'
        << "cpu_percent=" << percentOfOneCore(figures.program, outcome.spanSeconds) << '\n'
        << "database_cpu_percent=" << percentOfOneCore(figures.database, outcome.spanSeconds)
        << '\n'
        << "own_cpu_percent=" << percentOfOneCore(figures.ownCpuSeconds, outcome.spanSeconds)
        << '\n';
}

} // namespace precivox::answertime
