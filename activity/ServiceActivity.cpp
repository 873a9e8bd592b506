/*
 * Keeps the service's own record of its activity: each reported scan becomes a FeedScan that feeds
 * the metrics, the bounded scan feed, the unknown-barcode list when not found, and the
 * per-terminal last scan. Dropped scans skip the metrics and go straight to remember.
 * Configuration replies are kept per terminal, stamped when received. Both per-terminal maps are
 * trimmed by keepNewest after every insert, and metricsText pushes figures kept elsewhere into the
 * metrics before producing the exposition.
 */
#include "ServiceActivity.h"

#include <algorithm>

namespace precivox {

namespace {

// Terminals kept by number: a slot for each terminal that can be connected, and as many
// again for those that came and went.
constexpr std::size_t kTerminalsKept = 2 * kTerminalSlots;

double seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// A reply with no answer counts as an error, as in the history's mapping.
FeedScan::Answer answerOf(const ScanReport& report) {
    switch (report.sent.answer) {
    case ScanAnswers::Record::Answer::price:
        return FeedScan::Answer::price;
    case ScanAnswers::Record::Answer::notFound:
        return FeedScan::Answer::notFound;
    case ScanAnswers::Record::Answer::none:
        break;
    }
    return FeedScan::Answer::error;
}

// Maps the feed's answer onto the metrics' result, error included.
ScanResult resultOf(FeedScan::Answer answer) {
    switch (answer) {
    case FeedScan::Answer::price:
        return ScanResult::price;
    case FeedScan::Answer::notFound:
        return ScanResult::notfound;
    case FeedScan::Answer::dropped:
        return ScanResult::dropped;
    case FeedScan::Answer::error:
        break;
    }
    return ScanResult::error;
}

FeedScan feedScanOf(const ScanReport& report) {
    FeedScan scan;
    scan.at = report.at;
    scan.terminal = report.terminal;
    scan.barcode = report.barcode;
    scan.answer = answerOf(report);
    scan.wait = report.wait;
    // An error keeps the report's error text as its explanation and has no service time, path,
    // description or price.
    if (scan.answer == FeedScan::Answer::error) {
        scan.explanation = report.error;
        return scan;
    }
    scan.description = report.sent.description;
    scan.price = report.sent.price;
    scan.path = report.sent.path;
    scan.explanation = report.sent.explanation;
    scan.service = report.service;
    return scan;
}

// Past kTerminalsKept entries, the one whose time is oldest goes.
template <typename Entry, typename TimeOf>
void keepNewest(std::map<int32_t, Entry>& entries, TimeOf timeOf) {
    // Each call adds at most one entry, so removing one is enough to keep the bound.
    if (entries.size() <= kTerminalsKept)
        return;
    // A linear search over all entries for the oldest time; the entry just added is removed if it
    // is the oldest.
    entries.erase(std::min_element(entries.begin(), entries.end(), [&](auto& a, auto& b) {
        return timeOf(a.second) < timeOf(b.second);
    }));
}

} // namespace

ServiceActivity::ServiceActivity(std::string version) : metrics_(std::move(version)) {}

// The scan is counted and its wait timed whatever the answer; service time is measured only for
// answered scans.
void ServiceActivity::scanReported(const ScanReport& report) {
    const FeedScan scan = feedScanOf(report);
    metrics_.scanEnded(resultOf(scan.answer));
    metrics_.scanWaited(seconds(report.wait));
    if (scan.service)
        metrics_.scanServed(seconds(*scan.service));
    // A scan with no terminal reaches the unknown list with no terminal rather than kNoTerminal.
    if (scan.answer == FeedScan::Answer::notFound)
        unknown_.notFound(report.barcode,
                          report.terminal == kNoTerminal ? std::nullopt
                                                         : std::optional(report.terminal),
                          report.at);
    remember(scan);
}

void ServiceActivity::scansDropped(std::vector<DroppedScan> dropped) {
    for (auto& each : dropped) {
        FeedScan scan;
        scan.at = each.at;
        scan.terminal = each.terminal;
        scan.barcode = std::move(each.barcode);
        scan.answer = FeedScan::Answer::dropped;
        remember(scan);
    }
}

// Every scan enters the feed; only those with a terminal update the per-terminal last scan.
void ServiceActivity::remember(const FeedScan& scan) {
    feed_.add(scan);
    if (scan.terminal == kNoTerminal)
        return;
    // A new entry starts with the clock's epoch as its time, so any real scan replaces it.
    auto& last = lastScanOf_[scan.terminal];
    // A scan older than the one kept, such as a dropped scan reported after a later priced one,
    // leaves it in place; on equal times the newer report wins.
    if (last.at <= scan.at)
        last = scan;
    keepNewest(lastScanOf_, [](const FeedScan& kept) { return kept.at; });
}

void ServiceActivity::configurationReceived(int32_t terminal,
                                            const TerminalConfiguration& configuration) {
    // Stamped with the wall clock at arrival, replacing any earlier reply from that terminal.
    configurationOf_[terminal] = {configuration, std::chrono::system_clock::now()};
    keepNewest(configurationOf_, [](const ReceivedConfiguration& kept) { return kept.at; });
}

void ServiceActivity::webLoginFailed() {
    metrics_.webLoginFailed();
}

// Errors and dropped scans are not counted as answered.
std::uint64_t ServiceActivity::scansAnswered() const {
    return metrics_.scans(ScanResult::price) + metrics_.scans(ScanResult::notfound);
}

std::optional<FeedScan> ServiceActivity::lastScanOf(int32_t terminal) const {
    const auto found = lastScanOf_.find(terminal);
    if (found == lastScanOf_.end())
        return std::nullopt;
    return found->second;
}

std::optional<ReceivedConfiguration> ServiceActivity::configurationOf(int32_t terminal) const {
    const auto found = configurationOf_.find(terminal);
    if (found == configurationOf_.end())
        return std::nullopt;
    return found->second;
}

// Sets every gauge from the figures given, and the unknown-barcode count, before rendering, so
// each call reflects them as they stand.
std::string ServiceActivity::metricsText(const ServiceFigures& figures) {
    const auto& terminals = figures.terminals;
    metrics_.setTerminals(static_cast<int64_t>(terminals.connected), terminals.welcomed,
                          terminals.gone);
    metrics_.setScansWaiting(static_cast<int64_t>(terminals.scansWaiting));
    metrics_.setScansDropped(terminals.scansDropped);
    metrics_.setDatabaseUp(figures.databaseUp);
    metrics_.setDatabaseErrors(figures.databaseErrors);
    metrics_.setUnknownBarcodes(static_cast<int64_t>(unknown_.size()));
    metrics_.setHistoryRows(figures.historyRowsWritten, figures.historyRowsDropped);
    return metrics_.exposition();
}

} // namespace precivox
