#include "DatabaseProbe.h"

#include <exception>

namespace precivox {

namespace {

constexpr auto kProbeInterval = std::chrono::seconds(1);
// Shorter than the 5 s within which a stopped or hung server must show: the last success
// may be up to a probe interval older than the moment the server went.
constexpr auto kFreshness = std::chrono::seconds(4);

} // namespace

bool DatabaseProbeReport::ready(std::chrono::steady_clock::time_point now) const {
    return lastSuccess && now - *lastSuccess <= kFreshness;
}

DatabaseProbe::DatabaseProbe(ConnectionParameters parameters)
    : connection_(std::move(parameters)), log_(connection_.parameters()),
      thread_([this] { run(); }) {}

DatabaseProbe::~DatabaseProbe() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

DatabaseProbeReport DatabaseProbe::report() const {
    std::lock_guard lock(mutex_);
    return report_;
}

void DatabaseProbe::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const auto started = std::chrono::steady_clock::now();
        lock.unlock();
        probeOnce();
        lock.lock();
        // A probe that took longer than the interval (a server that hangs) is followed by
        // the next at once, so that a server's return is seen within a probe's time-out.
        wake_.wait_until(lock, started + kProbeInterval, [this] { return stopping_; });
    }
}

void DatabaseProbe::probeOnce() {
    std::optional<std::string> error;
    try {
        connection_.execute("SELECT 1");
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    if (error)
        log_.failed(*error);
    else
        log_.answered();
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    report_.up = !error;
    if (error)
        report_.lastError = std::move(error);
    else
        report_.lastSuccess = now;
}

} // namespace precivox
