#pragma once

#include "Connection.h"
#include "DatabaseProbe.h"
#include "ServiceActivity.h"
#include "SystemdNotifier.h"
#include "TerminalServerStatus.h"

#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace precivox {

class HistoryWriter;

// How the service is doing, for systemd and for the routes for machines: readiness from a
// database probe of its own, the figures, and systemd's notifications with a status line
// refreshed once a second. Main thread only; the probe keeps its own thread.
class ServiceHealth {
public:
    struct Sources {
        const TerminalServerStatus& terminals;
        // Statements of the price answers and of the data module that failed since start.
        std::function<std::uint64_t()> failedStatements;
        ServiceActivity& activity;
        bool answerImmediately = false;
        // The history's writer; none when no history is kept.
        const HistoryWriter* history = nullptr;
    };

    // The program's probe (DatabaseProbe) connects with its database settings and time-outs.
    ServiceHealth(Sources sources, std::unique_ptr<DatabaseStatus> probe);

    // Start-up has finished with the terminal listener up.
    void ready();
    // A termination signal came: the program is closing.
    void stopping();

    // Nothing when ready; otherwise one line saying what is not.
    std::optional<std::string> notReady() const;
    std::string metricsText();
    DatabaseProbeReport database() const { return probe_->report(); }

private:
    ServiceFigures figures() const;
    void refreshStatus();

    Sources sources_;
    std::unique_ptr<DatabaseStatus> probe_;
    SystemdNotifier notifier_;
    QTimer statusTimer_;
};

} // namespace precivox
