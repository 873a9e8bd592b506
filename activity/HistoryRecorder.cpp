/*
 * Converts reported scans, dropped scans and terminal comings and goings into history records and
 * hands each at once to the HistoryWriter. The two historyScanOf overloads build the record, and
 * the recorder only chooses the address to pass and forwards.
 */
#include "HistoryRecorder.h"

#include "HistoryWriter.h"
#include "ListenAddress.h"

namespace precivox {

namespace {

std::chrono::milliseconds milliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration);
}

// A reply whose answer is none, or any value not listed, is recorded as an error.
HistoryScan::Answer answerOf(ScanAnswers::Record::Answer answer) {
    switch (answer) {
    case ScanAnswers::Record::Answer::price:
        return HistoryScan::Answer::price;
    case ScanAnswers::Record::Answer::notFound:
        return HistoryScan::Answer::notFound;
    case ScanAnswers::Record::Answer::none:
        break;
    }
    return HistoryScan::Answer::error;
}

// Only the exact text "rule" counts as the rule path; anything else, empty included, is plain.
HistoryScan::Path pathOf(const std::string& path) {
    return path == "rule" ? HistoryScan::Path::rule : HistoryScan::Path::plain;
}

} // namespace

HistoryScan historyScanOf(const ScanReport& report, std::string address) {
    HistoryScan scan;
    // The scan's arrival: pricing start less its wait, so pricing begun at 10:00:05.200 after a
    // 200 ms wait gives 10:00:05.000.
    scan.at = report.at - std::chrono::duration_cast<UtcTime::duration>(report.wait);
    // A price asked by address for no terminal leaves the record's terminal unset.
    if (report.terminal != kNoTerminal)
        scan.terminal = report.terminal;
    scan.address = std::move(address);
    scan.barcode = report.barcode;
    scan.answer = answerOf(report.sent.answer);
    // An error has no path, and only a price answer carries a description and a price.
    if (scan.answer != HistoryScan::Answer::error)
        scan.path = pathOf(report.sent.path);
    if (scan.answer == HistoryScan::Answer::price) {
        scan.description = report.sent.description;
        scan.price = report.sent.price;
    }
    scan.wait = milliseconds(report.wait);
    scan.service = milliseconds(report.service);
    return scan;
}

// A dropped scan keeps just its time, terminal, address and barcode; it has no path, price or
// timings.
HistoryScan historyScanOf(const DroppedScan& dropped) {
    HistoryScan scan;
    scan.at = dropped.at;
    scan.terminal = dropped.terminal;
    scan.address = formatIpv4(dropped.address);
    scan.barcode = dropped.barcode;
    scan.answer = HistoryScan::Answer::dropped;
    return scan;
}

HistoryRecorder::HistoryRecorder(HistoryWriter& writer, AddressOf addressOf)
    : writer_(writer), addressOf_(std::move(addressOf)) {}

void HistoryRecorder::scanReported(const ScanReport& report) {
    // The address a price was asked from wins; otherwise it is the terminal's current connection,
    // and an empty string when it has none.
    const auto address = report.askedFrom ? report.askedFrom : addressOf_(report.terminal);
    writer_.recordScan(historyScanOf(report, address ? formatIpv4(*address) : std::string()));
}

void HistoryRecorder::scansDropped(const std::vector<DroppedScan>& dropped) {
    for (const auto& scan : dropped)
        writer_.recordScan(historyScanOf(scan));
}

// Any kind other than registered is recorded as the terminal leaving.
void HistoryRecorder::presenceChanged(const PresenceChange& change) {
    if (change.kind == PresenceChange::Kind::registered)
        writer_.terminalRegistered(change.terminal, formatIpv4(change.address), change.at);
    else
        writer_.terminalLeft(change.terminal, change.at);
}

} // namespace precivox
