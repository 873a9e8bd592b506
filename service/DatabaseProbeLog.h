#pragma once

#include "Connection.h"

#include <string>

namespace precivox {

// What the log says of the database as the probe finds it, so that a quiet night's outage
// leaves its trace without a scan: one line when it first answers, a warning with the
// reason when it does not, one line when it is back. One line per change, however often
// it is probed.
class DatabaseProbeLog {
public:
    explicit DatabaseProbeLog(const ConnectionParameters& database);

    void answered();
    void failed(const std::string& reason);

private:
    enum class State { unknown, up, down };

    std::string database_; // "database gerente on 127.0.0.1"
    State state_ = State::unknown;
    bool answeredOnce_ = false;
};

} // namespace precivox
