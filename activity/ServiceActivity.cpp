#include "ServiceActivity.h"

namespace precivox {

namespace {

double seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

ScanResult resultOf(const ScanReport& report) {
    switch (report.sent.answer) {
    case ScanAnswers::Record::Answer::price:
        return ScanResult::price;
    case ScanAnswers::Record::Answer::notFound:
        return ScanResult::notfound;
    case ScanAnswers::Record::Answer::none:
        break;
    }
    return ScanResult::error;
}

} // namespace

ServiceActivity::ServiceActivity(std::string version) : metrics_(std::move(version)) {}

void ServiceActivity::scanReported(const ScanReport& report) {
    const ScanResult result = resultOf(report);
    metrics_.scanEnded(result);
    metrics_.scanWaited(seconds(report.wait));
    if (result != ScanResult::error)
        metrics_.scanServed(seconds(report.service));
    if (result == ScanResult::notfound)
        unknown_.notFound(report.barcode, report.terminal, report.at);
}

std::uint64_t ServiceActivity::scansAnswered() const {
    return metrics_.scans(ScanResult::price) + metrics_.scans(ScanResult::notfound);
}

std::string ServiceActivity::metricsText(const ServiceFigures& figures) {
    const auto& terminals = figures.terminals;
    metrics_.setTerminals(static_cast<int64_t>(terminals.connected), terminals.welcomed,
                          terminals.gone);
    metrics_.setScansWaiting(static_cast<int64_t>(terminals.scansWaiting));
    metrics_.setScansDropped(terminals.scansDropped);
    metrics_.setDatabaseUp(figures.databaseUp);
    metrics_.setDatabaseErrors(figures.databaseErrors);
    metrics_.setUnknownBarcodes(static_cast<int64_t>(unknown_.size()));
    return metrics_.exposition();
}

} // namespace precivox
