/*
 * Speaks sd_notify only when NOTIFY_SOCKET is set. The constructor starts a keep-alive timer at
 * half the watchdog interval if one is set. status() throttles STATUS= lines through a single-shot
 * timer: at most one a second, the latest text kept. Every notification goes through send(), which
 * does nothing when disabled.
 */
#include "SystemdNotifier.h"

#include <QTimer>
#include <cstdlib>
#include <systemd/sd-daemon.h>

namespace precivox {

namespace {

constexpr auto kStatusSpacing = std::chrono::seconds(1);

std::optional<std::chrono::microseconds> watchdogFromEnvironment() {
    uint64_t microseconds = 0;
    // A watchdog reported off, an error, or a zero interval all mean no keep-alives are sent.
    if (sd_watchdog_enabled(0, &microseconds) <= 0 || microseconds == 0)
        return std::nullopt;
    return std::chrono::microseconds(microseconds);
}

std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return text;
}

} // namespace

SystemdNotifier::SystemdNotifier() : enabled_(std::getenv("NOTIFY_SOCKET") != nullptr) {
    if (!enabled_)
        return;
    watchdog_ = watchdogFromEnvironment();
    statusTimer_ = std::make_unique<QTimer>();
    statusTimer_->setSingleShot(true);
    QObject::connect(statusTimer_.get(), &QTimer::timeout, [this] { sendPendingStatus(); });
    if (watchdog_) {
        watchdogTimer_ = std::make_unique<QTimer>();
        watchdogTimer_->setTimerType(Qt::PreciseTimer);
        // Half the interval leaves a margin: with WATCHDOG_USEC at 10000000, WATCHDOG=1 goes every
        // 5000 ms.
        watchdogTimer_->setInterval(
            std::chrono::duration_cast<std::chrono::milliseconds>(*watchdog_ / 2));
        QObject::connect(watchdogTimer_.get(), &QTimer::timeout, [this] { send("WATCHDOG=1"); });
        watchdogTimer_->start();
    }
}

SystemdNotifier::~SystemdNotifier() = default;

void SystemdNotifier::ready() {
    send("READY=1");
}

void SystemdNotifier::stopping() {
    send("STOPPING=1");
}

void SystemdNotifier::status(const std::string& text) {
    if (!enabled_)
        return;
    pendingStatus_ = oneLine(text);
    // A timer already pending sends the newest text when it fires, so only the text is replaced
    // here.
    if (statusTimer_->isActive())
        return;
    const auto now = std::chrono::steady_clock::now();
    if (!lastStatusSent_ || now - *lastStatusSent_ >= kStatusSpacing)
        sendPendingStatus();
    else
        statusTimer_->start(std::chrono::duration_cast<std::chrono::milliseconds>(
            *lastStatusSent_ + kStatusSpacing - now));
}

void SystemdNotifier::sendPendingStatus() {
    // A repeat is dropped without a send, and lastStatusSent_ moves only on a real send.
    if (pendingStatus_ == sentStatus_)
        return;
    send("STATUS=" + pendingStatus_);
    sentStatus_ = pendingStatus_;
    lastStatusSent_ = std::chrono::steady_clock::now();
}

// A notification that cannot be delivered is dropped: the service runs on, and a watchdog
// that misses its keep-alives restarts it, which is what it is there for.
void SystemdNotifier::send(const std::string& assignment) {
    if (enabled_)
        sd_notify(0, assignment.c_str());
}

} // namespace precivox
