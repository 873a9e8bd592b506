#pragma once

#include "DatabaseProbe.h"
#include "TerminalServerStatus.h"

#include <chrono>
#include <vector>

namespace precivox::test {

// The terminal server as the service's health and the console read it, as the test sets it.
class FakeTerminalStatus : public TerminalServerStatus {
public:
    bool listening() const override { return up; }
    TerminalServerFigures figures() const override { return numbers; }
    std::vector<ConnectedTerminal> connectedTerminals() const override { return list; }

    bool up = true;
    TerminalServerFigures numbers;
    std::vector<ConnectedTerminal> list;
};

// The database probe's report as the test sets it: a database that is up has just answered.
class FakeDatabaseStatus : public DatabaseStatus {
public:
    explicit FakeDatabaseStatus(const DatabaseProbeReport& report) : report_(report) {}

    DatabaseProbeReport report() const override {
        DatabaseProbeReport now = report_;
        if (now.up)
            now.lastSuccess = std::chrono::steady_clock::now();
        return now;
    }

private:
    const DatabaseProbeReport& report_;
};

} // namespace precivox::test
