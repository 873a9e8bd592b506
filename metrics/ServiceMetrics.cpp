/*
 * Collects the service's figures between scrapes and renders them as Prometheus text. The set
 * methods overwrite fields with totals held elsewhere, while scanEnded, scanWaited, scanServed and
 * webLoginFailed each add one observation. setScansDropped writes one slot of scans_, the same
 * array scanEnded counts into. exposition reads every field and writes each family's header before
 * its samples through one ExpositionWriter, then returns that writer's text.
 */
#include "ServiceMetrics.h"

#include "Exposition.h"

namespace precivox {

namespace {

// Seconds, from a millisecond to ten seconds.
const std::vector<double> kDurationBuckets = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1,
                                              0.25,  0.5,    1,     2.5,  5,     10};

// Indexed by ScanResult's value, so the order must follow the enum: price, notfound, error,
// dropped.
constexpr std::array<const char*, 4> kScanResultNames = {"price", "notfound", "error", "dropped"};

// A family header and one sample without labels, for the figures that carry no label.
void single(ExpositionWriter& writer, const char* name, MetricType type, const char* help,
            double value) {
    writer.family(name, type, help);
    writer.sample(name, {}, value);
}

} // namespace

// Both histograms get the same bounds; Histogram takes them by value, so each holds its own copy.
ServiceMetrics::ServiceMetrics(std::string version)
    : version_(std::move(version)), scanWait_(kDurationBuckets), scanService_(kDurationBuckets) {}

void ServiceMetrics::setTerminals(int64_t connected, uint64_t welcomed, uint64_t gone) {
    terminalsConnected_ = connected;
    terminalConnections_ = welcomed;
    terminalDisconnects_ = gone;
}

void ServiceMetrics::setScansDropped(uint64_t count) {
    // Overwrites the dropped count with a total kept elsewhere, so anything scanEnded added to
    // that slot is replaced at the next call.
    scans_[static_cast<std::size_t>(ScanResult::dropped)] = count;
}

void ServiceMetrics::scanEnded(ScanResult result) {
    // The enum's value is the index into scans_, 0 to 3.
    ++scans_[static_cast<std::size_t>(result)];
}

void ServiceMetrics::scanWaited(double seconds) {
    scanWait_.observe(seconds);
}

void ServiceMetrics::scanServed(double seconds) {
    scanService_.observe(seconds);
}

void ServiceMetrics::setScansWaiting(int64_t count) {
    scansWaiting_ = count;
}

void ServiceMetrics::setDatabaseUp(bool up) {
    databaseUp_ = up;
}

void ServiceMetrics::setDatabaseErrors(uint64_t count) {
    databaseErrors_ = count;
}

void ServiceMetrics::setUnknownBarcodes(int64_t count) {
    unknownBarcodes_ = count;
}

void ServiceMetrics::setHistoryRows(uint64_t written, uint64_t dropped) {
    historyRowsWritten_ = written;
    historyRowsDropped_ = dropped;
}

void ServiceMetrics::webLoginFailed() {
    ++webLoginsFailed_;
}

std::string ServiceMetrics::exposition() const {
    ExpositionWriter writer;
    writer.family("precivox_build_info", MetricType::gauge, "1, with the program's version");
    // The value is always 1; the version travels in the label.
    writer.sample("precivox_build_info", {{"version", version_}}, 1);
    // Signed gauges and counters alike are cast to double, the type every sample takes.
    single(writer, "precivox_terminals_connected", MetricType::gauge, "Terminals registered now",
           static_cast<double>(terminalsConnected_));
    single(writer, "precivox_terminal_connections_total", MetricType::counter, "HELLOs welcomed",
           static_cast<double>(terminalConnections_));
    single(writer, "precivox_terminal_disconnects_total", MetricType::counter,
           "Registered terminals gone", static_cast<double>(terminalDisconnects_));
    writer.family("precivox_scans_total", MetricType::counter, "Scans by outcome");
    // One sample per outcome, labelled with the kScanResultNames entry at the same index.
    for (std::size_t i = 0; i < scans_.size(); ++i)
        writer.sample("precivox_scans_total", {{"result", kScanResultNames[i]}},
                      static_cast<double>(scans_[i]));
    writer.family("precivox_scan_wait_seconds", MetricType::histogram,
                  "Arrival of the scan to the start of its pricing");
    // The family header is written just before, as for every other figure.
    writer.histogram("precivox_scan_wait_seconds", {}, scanWait_);
    writer.family("precivox_scan_service_seconds", MetricType::histogram,
                  "Start of pricing to the answer being queued for the terminal");
    writer.histogram("precivox_scan_service_seconds", {}, scanService_);
    single(writer, "precivox_scans_waiting", MetricType::gauge, "Scans received and not yet priced",
           static_cast<double>(scansWaiting_));
    single(writer, "precivox_database_up", MetricType::gauge, "1 when the last probe succeeded",
           databaseUp_ ? 1 : 0);
    single(writer, "precivox_database_errors_total", MetricType::counter, "Statements that failed",
           static_cast<double>(databaseErrors_));
    single(writer, "precivox_unknown_barcodes", MetricType::gauge,
           "Distinct barcodes answered NOTFOUND since start",
           static_cast<double>(unknownBarcodes_));
    single(writer, "precivox_web_logins_failed_total", MetricType::counter, "Failed console logins",
           static_cast<double>(webLoginsFailed_));
    single(writer, "precivox_history_rows_written_total", MetricType::counter,
           "Rows of the history written: scans, connection starts and ends",
           static_cast<double>(historyRowsWritten_));
    single(writer, "precivox_history_rows_dropped_total", MetricType::counter,
           "Rows of the history that could not be written",
           static_cast<double>(historyRowsDropped_));
    return writer.text();
}

} // namespace precivox
