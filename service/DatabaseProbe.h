#pragma once

#include "Connection.h"
#include "DatabaseProbeLog.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace precivox {

// What the probe last found out, as the main thread reads it.
struct DatabaseProbeReport {
    bool up = false; // the last probe succeeded
    std::optional<std::string> lastError;
    std::optional<std::chrono::steady_clock::time_point> lastSuccess;

    // The database answered a probe within the last 4 seconds.
    bool ready(std::chrono::steady_clock::time_point now) const;
};

// What the service's health reads of the database probe, and no more.
class DatabaseStatus {
public:
    virtual ~DatabaseStatus() = default;

    // Never waits for a probe: safe to call from the main thread at any time.
    virtual DatabaseProbeReport report() const = 0;
};

// Asks the database a cheap question every second on a connection and a thread of its
// own, so that readiness never waits for the program's statements and never delays them.
// The log hears of each change (DatabaseProbeLog).
// The connection gives up after its time-outs (5 s), so a hung server makes a probe fail
// instead of freezing it.
class DatabaseProbe final : public DatabaseStatus {
public:
    explicit DatabaseProbe(ConnectionParameters parameters);
    // Stops the thread and waits for it. The probe in progress, if any, runs to its end:
    // at once against a server that answers or refuses, at most one time-out (5 s, or two
    // when connecting) against one that hangs.
    ~DatabaseProbe() override;
    DatabaseProbe(const DatabaseProbe&) = delete;
    DatabaseProbe& operator=(const DatabaseProbe&) = delete;

    DatabaseProbeReport report() const override;

private:
    void run();
    void probeOnce();

    Connection connection_; // the probe thread's alone
    DatabaseProbeLog log_;  // the probe thread's alone

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    DatabaseProbeReport report_;

    std::thread thread_;
};

} // namespace precivox
