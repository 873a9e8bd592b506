#include "TerminalServer.h"

#include "AddressLogThrottle.h"
#include "DroppedScans.h"
#include "Log.h"
#include "TerminalPresence.h"
#include "TerminalTables.h"

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unordered_map>
#include <vector>

namespace precivox {

namespace {

using asio::ip::tcp;

constexpr std::size_t kMaxUnsentOutput = 64 * 1024;
constexpr std::size_t kReadChunk = 4096;
// An accept that fails for want of descriptors would fail again at once.
constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(100);
// Descriptors the terminal connections leave to the rest of the process: the settings
// file is opened for every read, also while pricing, and the database connections are
// opened again after an outage.
constexpr std::size_t kDescriptorReserve = 256;
constexpr const char* kLogPrefix = "precivox terminal server: ";
// How often the bound terminals' absences are looked at.
constexpr auto kAbsenceCheckInterval = std::chrono::seconds(1);

// One terminal connection. Socket, timer, read buffer, splitter and inFlight belong to
// the I/O thread; the server's lock guards the rest.
struct Session {
    Session(tcp::socket connection, uint32_t networkAddress, ConnectionId connectionId)
        : socket(std::move(connection)), helloTimer(socket.get_executor()), address(networkAddress),
          id(connectionId) {}

    enum class State { Open, ClosingAfterOutput, Closed };

    tcp::socket socket;
    asio::steady_timer helloTimer;
    const uint32_t address;
    const ConnectionId id;
    std::array<char, kReadChunk> readBuffer{};
    LineSplitter splitter;
    std::string inFlight;

    State state = State::Open;
    int32_t terminal = 0; // 0 until registered
    bool silent = false;  // past the grace time without HELLO
    int slot = -1;
    std::string outgoing;
    std::size_t unsentBytes = 0; // outgoing and inFlight
    bool writing = false;
    // Dropped in a row. A flooding terminal would write the log full with a line per
    // dropped line: the first drop of a run is logged, the run's length when it ends.
    std::size_t scansDropped = 0;
    std::size_t configsDropped = 0;
};

using SessionPtr = std::shared_ptr<Session>;

uint32_t networkOrder(const asio::ip::address& address) {
    uint32_t value = 0;
    if (address.is_v4()) {
        const auto bytes = address.to_v4().to_bytes();
        std::memcpy(&value, bytes.data(), sizeof value);
    }
    return value;
}

// What the open-files limit leaves for terminal connections.
std::size_t socketBudget() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<std::size_t>::max();
    return limit.rlim_cur > kDescriptorReserve ? limit.rlim_cur - kDescriptorReserve : 0;
}

} // namespace

struct TerminalServer::Impl {
    explicit Impl(TerminalServerOptions serverOptions)
        : options(std::move(serverOptions)),
          presence(options.allowList.bindings(), std::chrono::steady_clock::now()),
          pending(options.pending) {}

    ~Impl() {
        io.stop();
        if (thread.joinable())
            thread.join();
    }

    void start();
    void runIoThread();
    void acceptNext();
    void acceptFailed(const std::error_code& error);
    void checkAbsencesNext();
    void startSession(tcp::socket socket);
    bool admittedLocked(tcp::socket& socket, uint32_t address);
    void waitForHello(const SessionPtr& session, std::chrono::milliseconds time);
    void helloTimeLocked(const SessionPtr& session);
    void closePendingLocked(ConnectionId id);
    void logRefusalLocked(uint32_t address, const std::string& line);
    void readNext(const SessionPtr& session);
    void receivedLocked(const SessionPtr& session, std::string_view bytes);
    void handleLineLocked(const SessionPtr& session, std::string_view text);
    void registerLocked(const SessionPtr& session, int32_t terminal);
    void scanLocked(Session& session, std::string barcode);
    void configLocked(Session& session, const TConfigTerminal& config);
    void endDropRunLocked(std::size_t& dropped, const char* what, int32_t terminal);
    bool queueLocked(const SessionPtr& session, std::string_view line);
    void writeNextLocked(const SessionPtr& session);
    void closeAfterOutputLocked(const SessionPtr& session);
    // By value: the caller's pointer may be the one in `sessions` that this erases.
    void closeLocked(SessionPtr session);
    bool sendTo(int32_t terminal, std::string_view line);

    const TerminalServerOptions options;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::steady_timer acceptRetry{io};
    asio::steady_timer absenceCheck{io};
    std::atomic<uint16_t> port{0};
    bool started = false;      // caller's thread only
    std::string listenFailure; // caller's thread only
    // I/O thread only.
    std::size_t budget = 0;
    std::size_t openSockets = 0;
    std::size_t acceptFailures = 0; // in a row

    std::mutex mutex;
    TerminalTables tables;
    DroppedScans droppedScans;
    ScanClock::time_point lastScanArrival;
    std::unordered_map<int32_t, SessionPtr> sessions; // registered ones, by terminal number
    TerminalPresence presence;
    PendingConnections pending;
    std::unordered_map<ConnectionId, SessionPtr> pendingSessions;
    ConnectionId nextId = 1;
    AddressLogThrottle refusalLog;
    std::array<uint8_t, kBarcodeBufferSize> barcodeBuffer{};

    std::thread thread;
};

void TerminalServer::Impl::start() {
    if (started)
        return;
    started = true;

    std::lock_guard lock(mutex);
    ListenAddress address;
    try {
        address = options.endpoint ? *options.endpoint : chooseListenAddress(options.listen);
    } catch (const std::invalid_argument& refused) {
        listenFailure = refused.what();
        logError(lcTerminalServer, listenFailure);
        return;
    }
    const tcp::endpoint endpoint(asio::ip::address_v4(address.address), address.port);
    std::error_code error;
    acceptor.open(endpoint.protocol(), error);
    if (!error)
        acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error)
        acceptor.bind(endpoint, error);
    if (!error)
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        listenFailure = "cannot listen on " + formatListenAddress(address) + ": " + error.message();
        logError(lcTerminalServer, listenFailure);
        std::error_code ignored;
        acceptor.close(ignored);
        return;
    }
    port = acceptor.local_endpoint(error).port();
    logInfo(lcTerminalServer, "listening on " + formatListenAddress({address.address, port}));
    budget = socketBudget();
    acceptNext();
    if (presence.watchesAbsences())
        checkAbsencesNext();
    thread = std::thread([this] { runIoThread(); });
}

void TerminalServer::Impl::runIoThread() {
    // Nothing may leave the thread: a handler that throws is logged and the loop goes on.
    for (;;) {
        try {
            io.run();
            return;
        } catch (const std::exception& exception) {
            std::lock_guard lock(mutex);
            logError(lcTerminalServer, std::string("I/O thread error: ") + exception.what());
        } catch (...) {
            std::lock_guard lock(mutex);
            logError(lcTerminalServer, "I/O thread error");
        }
    }
}

void TerminalServer::Impl::acceptNext() {
    acceptor.async_accept([this](std::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted)
            return;
        if (error) {
            acceptFailed(error);
            return;
        }
        acceptFailures = 0;
        startSession(std::move(socket));
        acceptNext();
    });
}

void TerminalServer::Impl::acceptFailed(const std::error_code& error) {
    if (acceptFailures++ == 0) {
        std::lock_guard lock(mutex);
        logWarning(lcTerminalServer, "cannot accept a connection: " + error.message() +
                                         "; trying again every " +
                                         std::to_string(kAcceptRetryDelay.count()) + " ms");
    }
    acceptRetry.expires_after(kAcceptRetryDelay);
    acceptRetry.async_wait([this](std::error_code waitError) {
        if (!waitError)
            acceptNext();
    });
}

void TerminalServer::Impl::checkAbsencesNext() {
    absenceCheck.expires_after(kAbsenceCheckInterval);
    absenceCheck.async_wait([this](std::error_code error) {
        if (error)
            return;
        {
            std::lock_guard lock(mutex);
            presence.checkAbsences(std::chrono::steady_clock::now());
        }
        checkAbsencesNext();
    });
}

void TerminalServer::Impl::startSession(tcp::socket socket) {
    std::error_code error;
    const auto remote = socket.remote_endpoint(error);
    if (error)
        return; // gone before it was looked at
    const uint32_t address = networkOrder(remote.address());
    std::lock_guard lock(mutex);
    if (!admittedLocked(socket, address))
        return;
    socket.set_option(tcp::no_delay(true), error);
    auto session = std::make_shared<Session>(std::move(socket), address, nextId++);
    if (const auto oldest = pending.add(session->id, address))
        closePendingLocked(*oldest);
    pendingSessions.emplace(session->id, session);
    const bool graceFirst = options.silentAfter < options.helloTimeout;
    waitForHello(session, graceFirst ? options.silentAfter : options.helloTimeout);
    readNext(session);
}

// Refused connections are closed before they are read from.
bool TerminalServer::Impl::admittedLocked(tcp::socket& socket, uint32_t address) {
    std::error_code ignored;
    if (!options.allowList.admitsAddress(address)) {
        socket.close(ignored);
        logRefusalLocked(address,
                         "connection from " + formatIpv4(address) + " refused: not in Permitidos");
        return false;
    }
    if (openSockets >= budget) {
        const auto oldest = pending.pickToMakeRoom();
        if (!oldest) {
            socket.close(ignored);
            logRefusalLocked(address, "connection from " + formatIpv4(address) +
                                          " refused: no descriptor left for it");
            return false;
        }
        closePendingLocked(*oldest);
    }
    ++openSockets;
    return true;
}

void TerminalServer::Impl::logRefusalLocked(uint32_t address, const std::string& line) {
    if (refusalLog.admit(address, std::chrono::steady_clock::now()))
        logWarning(lcTerminalServer, line + " (said once a minute per address)");
}

void TerminalServer::Impl::waitForHello(const SessionPtr& session, std::chrono::milliseconds time) {
    session->helloTimer.expires_after(time);
    session->helloTimer.async_wait([this, session](std::error_code waitError) {
        std::lock_guard lock(mutex);
        if (!waitError)
            helloTimeLocked(session);
    });
}

void TerminalServer::Impl::helloTimeLocked(const SessionPtr& session) {
    if (session->terminal != 0)
        return;
    const bool graceFirst = options.silentAfter < options.helloTimeout;
    if (session->state != Session::State::Open || session->silent || !graceFirst) {
        closeLocked(session);
        return;
    }
    session->silent = true;
    if (const auto oldest = pending.markSilent(session->id))
        closePendingLocked(*oldest);
    if (session->state == Session::State::Open)
        waitForHello(session, options.helloTimeout - options.silentAfter);
}

void TerminalServer::Impl::closePendingLocked(ConnectionId id) {
    if (const auto found = pendingSessions.find(id); found != pendingSessions.end())
        closeLocked(found->second);
}

void TerminalServer::Impl::readNext(const SessionPtr& session) {
    session->socket.async_read_some(asio::buffer(session->readBuffer),
                                    [this, session](std::error_code error, std::size_t size) {
                                        std::lock_guard lock(mutex);
                                        if (session->state != Session::State::Open)
                                            return;
                                        if (error) {
                                            closeLocked(session);
                                            return;
                                        }
                                        receivedLocked(session, {session->readBuffer.data(), size});
                                    });
}

void TerminalServer::Impl::receivedLocked(const SessionPtr& session, std::string_view bytes) {
    std::vector<std::string> lines;
    const bool withinLimit = session->splitter.feed(bytes, lines);
    for (const auto& line : lines) {
        handleLineLocked(session, line);
        if (session->state != Session::State::Open)
            return;
    }
    if (!withinLimit) {
        closeLocked(session);
        return;
    }
    readNext(session);
}

void TerminalServer::Impl::handleLineLocked(const SessionPtr& session, std::string_view text) {
    auto line = parseTerminalLine(text);
    const bool hello =
        std::holds_alternative<HelloLine>(line) || std::holds_alternative<BadHelloLine>(line);
    if (session->terminal == 0) {
        if (const auto* valid = std::get_if<HelloLine>(&line)) {
            registerLocked(session, valid->terminal);
        } else if (hello) {
            queueLocked(session, errorLine(kErrorBadTerminalNumber));
            closeAfterOutputLocked(session);
        } else {
            queueLocked(session, errorLine(kErrorHelloFirst));
        }
        return;
    }
    if (hello)
        queueLocked(session, errorLine(kErrorAlreadyRegistered));
    else if (auto* scan = std::get_if<ScanLine>(&line))
        scanLocked(*session, std::move(scan->barcode));
    else if (const auto* config = std::get_if<ConfigLine>(&line))
        configLocked(*session, config->config);
    else if (std::holds_alternative<BadConfigLine>(line))
        queueLocked(session, errorLine(kErrorBadConfig));
    else
        queueLocked(session, errorLine(kErrorUnknownCommand));
}

void TerminalServer::Impl::registerLocked(const SessionPtr& session, int32_t terminal) {
    if (!options.allowList.admitsTerminal(terminal, session->address)) {
        queueLocked(session, errorLine(kErrorNotAllowed));
        closeAfterOutputLocked(session);
        logRefusalLocked(session->address,
                         "HELLO " + std::to_string(terminal) + " from " +
                             formatIpv4(session->address) +
                             " refused: the terminal is bound to another address");
        return;
    }
    // A restarted terminal comes back before its old connection has timed out.
    if (const auto older = sessions.find(terminal); older != sessions.end())
        closeLocked(older->second);

    const auto slot = tables.occupy(terminal, session->address);
    if (!slot) {
        queueLocked(session, errorLine(kErrorFull));
        closeAfterOutputLocked(session);
        return;
    }
    session->terminal = terminal;
    session->slot = *slot;
    sessions[terminal] = session;
    pending.remove(session->id);
    pendingSessions.erase(session->id);
    session->helloTimer.cancel();
    presence.welcomed(terminal, session->address, std::chrono::steady_clock::now());
    queueLocked(session, welcomeLine(terminal));
}

void TerminalServer::Impl::scanLocked(Session& session, std::string barcode) {
    const auto queued = tables.pushScan(session.slot, barcode, ScanClock::now());
    if (queued == ScanQueued::Yes) {
        endDropRunLocked(session.scansDropped, "scans", session.terminal);
        if (options.scanArrived)
            options.scanArrived();
        return;
    }
    droppedScans.add(session.terminal, std::move(barcode));
    if (session.scansDropped++ > 0)
        return;
    const std::string prefix =
        "scan of terminal " + std::to_string(session.terminal) + " dropped: ";
    const auto& limits = tables.scanLimits();
    switch (queued) {
    case ScanQueued::TerminalFull:
        logWarning(lcTerminalServer,
                   prefix + std::to_string(limits.perTerminal) + " of its scans already waiting");
        break;
    case ScanQueued::AddressFull:
        logWarning(lcTerminalServer, prefix + std::to_string(limits.perAddress) + " scans from " +
                                         formatIpv4(session.address) + " already waiting");
        break;
    default:
        logWarning(lcTerminalServer,
                   prefix + std::to_string(limits.total) + " scans already waiting");
    }
}

void TerminalServer::Impl::configLocked(Session& session, const TConfigTerminal& config) {
    if (tables.pushConfig(session.slot, config) == ConfigQueued::Yes)
        endDropRunLocked(session.configsDropped, "configurations", session.terminal);
    else if (session.configsDropped++ == 0)
        logWarning(lcTerminalServer, "configuration of terminal " +
                                         std::to_string(session.terminal) +
                                         " dropped: a newer one from it takes its place");
}

void TerminalServer::Impl::endDropRunLocked(std::size_t& dropped, const char* what,
                                            int32_t terminal) {
    if (dropped > 1)
        logWarning(lcTerminalServer, "terminal " + std::to_string(terminal) + ": " +
                                         std::to_string(dropped) + " " + what +
                                         " dropped in a row");
    dropped = 0;
}

bool TerminalServer::Impl::queueLocked(const SessionPtr& session, std::string_view line) {
    if (session->state != Session::State::Open)
        return false;
    if (session->unsentBytes + line.size() > kMaxUnsentOutput) {
        closeLocked(session); // it reads nothing: holding more would only grow
        return false;
    }
    session->outgoing.append(line);
    session->unsentBytes += line.size();
    if (!session->writing) {
        session->writing = true;
        asio::post(io, [this, session] {
            std::lock_guard lock(mutex);
            writeNextLocked(session);
        });
    }
    return true;
}

// I/O thread only.
void TerminalServer::Impl::writeNextLocked(const SessionPtr& session) {
    if (session->state == Session::State::Closed)
        return;
    if (session->outgoing.empty()) {
        session->writing = false;
        if (session->state == Session::State::ClosingAfterOutput) {
            std::error_code ignored;
            session->socket.shutdown(tcp::socket::shutdown_both, ignored);
            closeLocked(session);
        }
        return;
    }
    session->inFlight.swap(session->outgoing);
    session->outgoing.clear();
    asio::async_write(session->socket, asio::buffer(session->inFlight),
                      [this, session](std::error_code error, std::size_t size) {
                          std::lock_guard lock(mutex);
                          session->unsentBytes -= size;
                          session->inFlight.clear();
                          if (error)
                              closeLocked(session);
                          else
                              writeNextLocked(session);
                      });
}

void TerminalServer::Impl::closeAfterOutputLocked(const SessionPtr& session) {
    session->state = Session::State::ClosingAfterOutput;
}

void TerminalServer::Impl::closeLocked(SessionPtr session) {
    if (session->state == Session::State::Closed)
        return;
    session->state = Session::State::Closed;
    endDropRunLocked(session->scansDropped, "scans", session->terminal);
    endDropRunLocked(session->configsDropped, "configurations", session->terminal);
    if (session->slot >= 0) {
        // Its answers would have nowhere to go.
        auto dropped = tables.release(session->slot);
        presence.gone(session->terminal, dropped.size(), std::chrono::steady_clock::now());
        for (auto& scan : dropped)
            droppedScans.add(scan.terminal, std::move(scan.barcode));
        sessions.erase(session->terminal);
        session->slot = -1;
    }
    if (session->terminal == 0) {
        pending.remove(session->id);
        pendingSessions.erase(session->id);
    }
    session->outgoing.clear();
    // The socket belongs to the I/O thread; the slot above is free already.
    asio::post(io, [this, session = std::move(session)] {
        if (session->socket.is_open()) {
            std::error_code ignored;
            session->socket.close(ignored);
            --openSockets;
        }
        session->helloTimer.cancel();
    });
}

bool TerminalServer::Impl::sendTo(int32_t terminal, std::string_view line) {
    std::lock_guard lock(mutex);
    const auto session = sessions.find(terminal);
    return session != sessions.end() && queueLocked(session->second, line);
}

TerminalServer::TerminalServer(TerminalServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

TerminalServer::~TerminalServer() = default;

void TerminalServer::vInitialize() {
    // Everything is ready once constructed; kept for the callers' start-up order.
}

void TerminalServer::tc_startserver() {
    impl_->start();
}

bool TerminalServer::bReceiveBarcode(int32_t& terminal, int32_t& unused, const uint8_t*& buffer,
                                     int32_t& length) {
    std::lock_guard lock(impl_->mutex);
    auto scan = impl_->tables.popScan();
    if (!scan)
        return false;
    auto& bytes = impl_->barcodeBuffer;
    // Lines are shorter than the buffer, but the zero byte must fit whatever comes.
    const auto size = std::min(scan->barcode.size(), bytes.size() - 2);
    bytes[0] = 0;
    std::memcpy(bytes.data() + 1, scan->barcode.data(), size);
    bytes[1 + size] = 0;
    terminal = scan->terminal;
    unused = 0;
    buffer = bytes.data();
    length = static_cast<int32_t>(size);
    impl_->lastScanArrival = scan->arrived;
    return true;
}

std::chrono::steady_clock::time_point TerminalServer::lastScanArrival() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->lastScanArrival;
}

TerminalServerFigures TerminalServer::figures() const {
    std::lock_guard lock(impl_->mutex);
    return {impl_->sessions.size(), impl_->presence.welcomedCount(), impl_->presence.goneCount(),
            impl_->tables.scansWaiting(), impl_->droppedScans.total()};
}

std::vector<DroppedScan> TerminalServer::takeDroppedScans() {
    std::lock_guard lock(impl_->mutex);
    return impl_->droppedScans.take();
}

std::vector<ConnectedTerminal> TerminalServer::connectedTerminals() const {
    std::lock_guard lock(impl_->mutex);
    TTabConectados table;
    impl_->tables.snapshot(table);
    std::vector<ConnectedTerminal> connected;
    for (int slot = 0; slot < kTerminalSlots; ++slot) {
        const int32_t number = table.terminals[slot];
        if (number == 0)
            continue;
        const auto since = impl_->presence.connectedSince(number);
        connected.push_back(
            {number, table.addresses[slot], since.value_or(std::chrono::system_clock::now())});
    }
    return connected;
}

bool TerminalServer::bSendProdPrice(int32_t terminal, const char* description,
                                    int32_t descriptionSize, const char* price, int32_t priceSize) {
    return impl_->sendTo(terminal, priceLine(boundedText(description, descriptionSize),
                                             boundedText(price, priceSize)));
}

bool TerminalServer::bSendProdNotFound(int32_t terminal) {
    return impl_->sendTo(terminal, notFoundLine());
}

bool TerminalServer::bEnviaVivo(int32_t terminal) {
    return impl_->sendTo(terminal, aliveLine());
}

bool TerminalServer::bPedeConfig(int32_t terminal) {
    return impl_->sendTo(terminal, getConfigLine());
}

bool TerminalServer::bReceiveConfig(TConfigTerminal** config) {
    if (config == nullptr || *config == nullptr)
        return false;
    std::lock_guard lock(impl_->mutex);
    const auto reply = impl_->tables.popConfig();
    if (!reply)
        return false;
    **config = *reply;
    return true;
}

bool TerminalServer::bMandaConfig(const TConfigTerminal* config) {
    if (config == nullptr)
        return false;
    return impl_->sendTo(config->terminal, setConfigLine(*config));
}

void TerminalServer::GetTabConectados(int32_t /*one*/, TTabConectados* table) {
    if (table == nullptr)
        return;
    std::lock_guard lock(impl_->mutex);
    impl_->tables.snapshot(*table);
}

void TerminalServer::TCinet_ntoa(uint32_t address, char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0)
        return;
    const auto text = formatIpv4(address);
    const auto length = std::min(text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

uint16_t TerminalServer::listeningPort() const {
    return impl_->port;
}

std::size_t TerminalServer::unsentBytes(int32_t terminal) const {
    std::lock_guard lock(impl_->mutex);
    const auto session = impl_->sessions.find(terminal);
    return session == impl_->sessions.end() ? 0 : session->second->unsentBytes;
}

std::string TerminalServer::listenFailure() const {
    return impl_->listenFailure.empty() ? std::string() : kLogPrefix + impl_->listenFailure;
}

} // namespace precivox
