#pragma once

#include "Connection.h"
#include "TerminalLibrary.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace precivox::bench {

using Clock_ = std::chrono::steady_clock;

double microsBetween(Clock_::time_point start, Clock_::time_point end);

// The process's minor page faults so far: memory it touched for the first time, or again
// after giving it back.
long minorPageFaults();
// CPU time the calling thread has used: the program's own work, without its waits.
double threadCpuMicros();

// Stamps the moment an answer reaches the library.
class StampingLibrary : public TerminalLibrary {
public:
    Clock_::time_point answeredAt;

    void vInitialize() override {}
    void tc_startserver() override {}
    bool bReceiveBarcode(int32_t&, int32_t&, const uint8_t*&, int32_t&) override { return false; }
    bool bSendProdPrice(int32_t, const char*, int32_t, const char*, int32_t) override;
    bool bSendProdNotFound(int32_t) override;
    bool bEnviaVivo(int32_t) override { return true; }
    bool bPedeConfig(int32_t) override { return true; }
    bool bReceiveConfig(TConfigTerminal**) override { return false; }
    bool bMandaConfig(const TConfigTerminal*) override { return true; }
    void GetTabConectados(int32_t, TTabConectados*) override {}
    std::chrono::steady_clock::time_point lastScanArrival() const override { return {}; }
    void TCinet_ntoa(uint32_t, char* buffer, int32_t size) override;
};

// A session of the client library with nothing of ours in between: the floor.
class BareSession {
public:
    explicit BareSession(const ConnectionParameters& parameters);
    ~BareSession();
    BareSession(const BareSession&) = delete;
    BareSession& operator=(const BareSession&) = delete;

    // Runs the statement and fetches its whole result, as the program's queries do.
    // Returns the rows the server sent.
    uint64_t send(const std::string& sql);
    std::vector<std::string> firstColumn(const std::string& sql);
    // The rows the server's storage engines read (its Handler_read counters) for what
    // `work` sends on this session.
    uint64_t rowsReadBy(const std::function<void()>& work);

private:
    struct Handle;
    uint64_t handlerReads();

    std::unique_ptr<Handle> handle_;
    std::optional<uint64_t> costOfAsking_;
};

// The statements the server received from the given sessions, read back from its general
// log. The log is on from construction to destruction; keep other work out of that span.
class StatementLog {
public:
    StatementLog(const ConnectionParameters& parameters, std::vector<std::string> threadIds);
    ~StatementLog();
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    // What `work` sent, in the order the server received it.
    std::vector<std::string> capture(const std::function<void()>& work);

private:
    BareSession admin_;
    std::string filter_;
};

// The server's id of the connection, for StatementLog.
std::string connectionId(Connection& connection);

double percentile(std::vector<double> values, double fraction);

} // namespace precivox::bench
