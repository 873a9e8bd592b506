/*
 * Gathers readiness, figures and systemd's status from the terminal server, the activity counters,
 * the optional history writer and a database probe. notReady() checks the listener first, then how
 * fresh the probe's last success is. refreshStatus() builds one status line from the figures and
 * hands it to the notifier, which spaces the lines out.
 */
#include "ServiceHealth.h"

#include "HistoryWriter.h"
#include "LogText.h"

namespace precivox {

ServiceHealth::ServiceHealth(Sources sources, std::unique_ptr<DatabaseStatus> probe)
    : sources_(std::move(sources)), probe_(std::move(probe)) {
    // Without systemd nothing reads the status line, so no timer is started. ready() still calls
    // refreshStatus() once, and the notifier drops that call.
    if (!notifier_.enabled())
        return;
    statusTimer_.setInterval(1000);
    QObject::connect(&statusTimer_, &QTimer::timeout, [this] { refreshStatus(); });
    statusTimer_.start();
}

void ServiceHealth::ready() {
    notifier_.ready();
    refreshStatus();
}

void ServiceHealth::stopping() {
    notifier_.stopping();
}

std::optional<std::string> ServiceHealth::notReady() const {
    if (!sources_.terminals.listening())
        return "not ready: the terminal listener is not up";
    // One report, read under the probe's lock, serves both the freshness test and the error text,
    // so both describe the same moment.
    const auto report = probe_->report();
    if (!report.ready(std::chrono::steady_clock::now()))
        return "not ready: the database has not answered for 4 s" +
               (report.lastError ? " (" + escapedForLog(*report.lastError) + ")" : std::string());
    return std::nullopt;
}

std::string ServiceHealth::metricsText() {
    return sources_.activity.metricsText(figures());
}

ServiceFigures ServiceHealth::figures() const {
    ServiceFigures figures{sources_.terminals.figures(), probe_->report().up,
                           sources_.failedStatements()};
    if (const auto* history = sources_.history) {
        figures.historyRowsWritten = history->rowsWritten();
        figures.historyRowsDropped = history->rowsDropped();
    }
    return figures;
}

void ServiceHealth::refreshStatus() {
    const auto now = figures();
    notifier_.status(std::to_string(now.terminals.connected) + " terminals connected, database " +
                     (now.databaseUp ? "up" : "down") + ", " +
                     std::to_string(sources_.activity.scansAnswered()) + " scans answered" +
                     (sources_.answerImmediately ? " as they arrive" : " one a second"));
}

} // namespace precivox
