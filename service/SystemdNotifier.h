#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

class QTimer;

namespace precivox {

// Tells systemd how the service is doing (sd_notify): ready, stopping, a status line, and
// the watchdog's keep-alive. Without NOTIFY_SOCKET (not started by systemd as Type=notify)
// every operation does nothing and no timer exists.
//
// Lives on the thread that creates it, whose event loop sends the keep-alives: a thread
// stuck for longer than WatchdogSec sends none, and systemd restarts the service.
class SystemdNotifier {
public:
    // Reads NOTIFY_SOCKET and the watchdog interval (WATCHDOG_USEC) now; with a watchdog,
    // sends WATCHDOG=1 every half interval from here on.
    SystemdNotifier();
    ~SystemdNotifier();
    SystemdNotifier(const SystemdNotifier&) = delete;
    SystemdNotifier& operator=(const SystemdNotifier&) = delete;

    bool enabled() const { return enabled_; }
    // The interval systemd expects keep-alives within, when it watches.
    std::optional<std::chrono::microseconds> watchdogInterval() const { return watchdog_; }

    void ready();
    void stopping();
    // STATUS=: at most one a second, the latest text winning; the same text is not sent
    // twice in a row. Line breaks become blanks, since each line of a notification is an
    // assignment of its own.
    void status(const std::string& text);

private:
    void send(const std::string& assignment);
    void sendPendingStatus();

    bool enabled_;
    std::optional<std::chrono::microseconds> watchdog_;
    std::unique_ptr<QTimer> watchdogTimer_;
    std::unique_ptr<QTimer> statusTimer_;
    std::optional<std::chrono::steady_clock::time_point> lastStatusSent_;
    std::string sentStatus_;
    std::string pendingStatus_;
};

} // namespace precivox
