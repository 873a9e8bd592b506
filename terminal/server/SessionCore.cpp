/*
 * The session core shared by the transports. It admits connections by address and by descriptor
 * budget, takes each through awaiting HELLO, refused, registered and ended, and parses their
 * lines. It registers terminals into slots, queues their scans and configurations for the pricing
 * side, and times out connections that never say HELLO. All state lives in State behind one mutex,
 * and each public method takes that mutex before using it. A transport calls open, then received
 * and written as its I/O proceeds, and closed once the connection is gone, while the core writes
 * to and ends connections only through their ConnectionSink. expire handles the deadlines that are
 * due and returns the next one to wait for.
 */
#include "SessionCore.h"

#include "AddressLogThrottle.h"
#include "ListenAddress.h"
#include "Log.h"
#include "Protocol.h"
#include "TerminalPresence.h"

#include <limits>
#include <mutex>
#include <set>
#include <sys/resource.h>
#include <unordered_map>
#include <utility>

namespace precivox {

namespace {

// Descriptors the terminal connections leave to the rest of the process: the settings
// file is opened for every read, also while pricing, and the database connections are
// opened again after an outage.
constexpr std::size_t kDescriptorReserve = 256;
// How often the bound terminals' absences are looked at.
constexpr auto kAbsenceCheckInterval = std::chrono::seconds(1);

// What the open-files limit leaves for terminal connections, read at each connection so
// that a limit raised after start counts.
std::size_t descriptorBudget() {
    // Example: a soft limit of 1024 leaves 768 connections, and a limit of 256 or below leaves
    // none. A failed query or an unlimited soft limit leaves the count unbounded.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<std::size_t>::max();
    return limit.rlim_cur > kDescriptorReserve ? limit.rlim_cur - kDescriptorReserve : 0;
}

// One connection's record, kept from open until the transport reports it closed. Its stage decides
// whether its lines are handled and whether output is still queued to it.
struct Connection {
    enum class Stage {
        AwaitingHello,
        Refused, // its ERROR on the way out; still bounded and timed as before HELLO
        Registered,
        Ended, // given up by the core; the transport has yet to say it is gone
    };

    Connection(uint32_t from, std::shared_ptr<ConnectionSink> connectionSink, Framing lineFraming,
               SessionClock::time_point now)
        : address(from), sink(std::move(connectionSink)), framing(lineFraming), opened(now) {}

    // Only these two stages read lines and take output. A Refused connection still flushes its
    // ERROR, but queueLocked sends it nothing more.
    bool open() const { return stage == Stage::AwaitingHello || stage == Stage::Registered; }

    const uint32_t address;
    std::shared_ptr<ConnectionSink> sink;
    const Framing framing;
    const SessionClock::time_point opened;
    Stage stage = Stage::AwaitingHello;
    LineSplitter splitter;
    bool silent = false; // past the grace time without HELLO
    // Mirrors this connection's entry in State::deadlines, so that entry can be found and erased
    // by its key.
    std::optional<SessionClock::time_point> deadline;
    int32_t terminal = 0;
    // -1 until registration gives the connection a slot, and again once departLocked releases it;
    // terminal stays 0 until registration.
    int slot = -1;
    // Bytes handed to the sink that written has not yet reported; bounded by options.unsentOutput.
    std::size_t unsent = 0;
    // Dropped in a row. A flooding terminal would write the log full with a line per
    // dropped line: the first drop of a run is logged, the run's length when it ends.
    std::size_t scansDropped = 0;
    std::size_t configsDropped = 0;
};

} // namespace

// All of the core's state behind one mutex. Every member whose name ends in Locked expects that
// mutex to be held.
struct SessionCore::State {
    explicit State(SessionOptions sessionOptions)
        : options(std::move(sessionOptions)),
          tables(options.scans, {options.allowList.terminalsPerAddress(), options.slots}),
          presence(options.allowList.bindings(), options.clock()), pending(options.pending),
          nextAbsenceCheck(options.clock() + kAbsenceCheckInterval) {}

    // Example: with silentAfter at 5 s and helloTimeout at 30 s, a connection without HELLO is
    // marked silent at 5 s and ended 30 s after opening. When silentAfter is not below
    // helloTimeout, the connection is only ended, at helloTimeout.
    bool graceFirst() const { return options.silentAfter < options.helloTimeout; }
    std::size_t connectionBudget() const {
        // An explicit connections option overrides the open-files limit.
        return options.connections ? *options.connections : descriptorBudget();
    }

    void handleLineLocked(ConnectionId id, Connection& connection, std::string_view text,
                          SessionClock::time_point now);
    void registerLocked(ConnectionId id, Connection& connection, int32_t terminal,
                        SessionClock::time_point now);
    void refuseLocked(ConnectionId id, Connection& connection, std::string_view reason);
    void scanLocked(Connection& connection, std::string barcode, SessionClock::time_point now);
    void configLocked(Connection& connection, const TConfigTerminal& config);
    void endDropRunLocked(std::size_t& dropped, const char* what, int32_t terminal);
    bool queueLocked(ConnectionId id, Connection& connection, std::string_view line);
    void helloTimeLocked(ConnectionId id, Connection& connection);
    void setDeadlineLocked(ConnectionId id, Connection& connection, SessionClock::time_point at);
    void clearDeadlineLocked(ConnectionId id, Connection& connection);
    // The core gives the connection up; the transport says when it is gone.
    void endLocked(ConnectionId id, Ending ending);
    // What goes with a connection, whoever ends it: its slot, scans, reply, place in line.
    void departLocked(ConnectionId id, Connection& connection);
    void logRefusalLocked(uint32_t address, const std::string& line);
    bool admitsAddressLocked(uint32_t address);
    void presenceChangedLocked(PresenceChange::Kind kind, const Connection& connection);
    SessionClock::time_point nextDeadlineLocked() const;

    const SessionOptions options;
    mutable std::mutex mutex;
    TerminalTables tables;
    DroppedScans droppedScans;
    TerminalPresence presence;
    PendingConnections pending;
    AddressLogThrottle refusalLog;
    // From open until the transport says the connection is gone: each holds a descriptor.
    std::unordered_map<ConnectionId, Connection> connections;
    std::unordered_map<int32_t, ConnectionId> registered; // by terminal number
    std::set<std::pair<SessionClock::time_point, ConnectionId>> deadlines;
    SessionClock::time_point nextAbsenceCheck;
    ConnectionId nextId = 1;
};

void SessionCore::State::handleLineLocked(ConnectionId id, Connection& connection,
                                          std::string_view text, SessionClock::time_point now) {
    auto line = parseTerminalLine(text);
    const bool hello =
        std::holds_alternative<HelloLine>(line) || std::holds_alternative<BadHelloLine>(line);
    // Before registration only HELLO counts. Any other line gets an ERROR, but the connection
    // stays open and its deadline keeps running.
    if (connection.stage == Connection::Stage::AwaitingHello) {
        if (const auto* valid = std::get_if<HelloLine>(&line))
            registerLocked(id, connection, valid->terminal, now);
        else if (hello)
            refuseLocked(id, connection, kErrorBadTerminalNumber);
        else
            queueLocked(id, connection, errorLine(kErrorHelloFirst));
        return;
    }
    // A valid HELLO and a malformed one both count as a second HELLO here.
    if (hello)
        queueLocked(id, connection, errorLine(kErrorAlreadyRegistered));
    else if (auto* scan = std::get_if<ScanLine>(&line))
        scanLocked(connection, std::move(scan->barcode), now);
    else if (const auto* config = std::get_if<ConfigLine>(&line))
        configLocked(connection, config->config);
    else if (std::holds_alternative<BadConfigLine>(line))
        queueLocked(id, connection, errorLine(kErrorBadConfig));
    else
        queueLocked(id, connection, errorLine(kErrorUnknownCommand));
}

void SessionCore::State::registerLocked(ConnectionId id, Connection& connection, int32_t terminal,
                                        SessionClock::time_point now) {
    const std::string hello = "HELLO " + std::to_string(terminal) + " from " +
                              formatIpv4(connection.address) + " refused: ";
    // Checks run in this order: the allow list's binding, then whether the number is already held,
    // then a free slot. The first check that fails refuses the HELLO.
    if (!options.allowList.admitsTerminal(terminal, connection.address)) {
        refuseLocked(id, connection, kErrorNotAllowed);
        logRefusalLocked(connection.address, hello + "the terminal is bound to another address");
        return;
    }
    if (const auto owner = registered.find(terminal); owner != registered.end()) {
        const ConnectionId olderId = owner->second;
        const uint32_t ownerAddress = connections.at(olderId).address;
        // The same number from another address is refused, never taken over.
        if (ownerAddress != connection.address) {
            refuseLocked(id, connection, kErrorNumberInUse);
            logRefusalLocked(connection.address, hello + "terminal " + std::to_string(terminal) +
                                                     " is connected from " +
                                                     formatIpv4(ownerAddress));
            return;
        }
        // A restarted terminal comes back before its old connection has timed out.
        endLocked(olderId, Ending::Now);
    }
    // endLocked above has already released the older connection's slot, so occupy sees the number
    // as free.
    const auto occupied = tables.occupy(terminal, connection.address);
    if (const auto* refusal = std::get_if<SlotRefusal>(&occupied)) {
        refuseLocked(id, connection, kErrorFull);
        const auto& limits = tables.registrationLimits();
        logRefusalLocked(connection.address,
                         hello +
                             (*refusal == SlotRefusal::AddressFull
                                  ? std::to_string(limits.perAddress) + " terminals from " +
                                        formatIpv4(connection.address) + " are connected"
                                  : "all " + std::to_string(limits.slots) + " places are taken"));
        return;
    }
    // The connection is fully registered before WELCOME is queued. If queueing then ends it over
    // its output bound, departLocked still finds the slot and the number to release.
    connection.stage = Connection::Stage::Registered;
    connection.terminal = terminal;
    connection.slot = std::get<int>(occupied);
    registered[terminal] = id;
    pending.remove(id);
    // Cleared so that expire never times out a registered connection; nothing sets a deadline on
    // it again.
    clearDeadlineLocked(id, connection);
    presence.welcomed(terminal, connection.address, now);
    presenceChangedLocked(PresenceChange::Kind::registered, connection);
    queueLocked(id, connection, welcomeLine(terminal));
}

// A refused HELLO: the reason, then the connection is closed once it is written.
void SessionCore::State::refuseLocked(ConnectionId id, Connection& connection,
                                      std::string_view reason) {
    // A failed queue has already ended the connection or found it closed, so the sink is not
    // closed a second time.
    if (!queueLocked(id, connection, errorLine(reason)))
        return;
    // Refused keeps the connection's pending entry and deadline. It still counts against the
    // pending bounds, and helloTimeLocked ends it at its deadline if the ERROR never drains.
    connection.stage = Connection::Stage::Refused;
    connection.sink->close(Ending::AfterOutput);
}

void SessionCore::State::scanLocked(Connection& connection, std::string barcode,
                                    SessionClock::time_point now) {
    const auto queued = tables.pushScan(connection.slot, barcode, now);
    if (queued == ScanQueued::Yes) {
        endDropRunLocked(connection.scansDropped, "scans", connection.terminal);
        // Called with the mutex held, so the callback must not call back into the core: a
        // std::mutex cannot be locked again by the thread that holds it.
        if (options.scanArrived)
            options.scanArrived();
        return;
    }
    droppedScans.add(connection.terminal, connection.address, std::move(barcode));
    // Example: three drops in a row log one warning here, and the next accepted scan logs "3 scans
    // dropped in a row" through endDropRunLocked.
    if (connection.scansDropped++ > 0)
        return;
    const std::string prefix =
        "scan of terminal " + std::to_string(connection.terminal) + " dropped: ";
    const auto& limits = tables.scanLimits();
    switch (queued) {
    case ScanQueued::TerminalFull:
        logWarning(lcTerminalServer,
                   prefix + std::to_string(limits.perTerminal) + " of its scans already waiting");
        break;
    case ScanQueued::AddressFull:
        logWarning(lcTerminalServer, prefix + std::to_string(limits.perAddress) + " scans from " +
                                         formatIpv4(connection.address) + " already waiting");
        break;
    default:
        logWarning(lcTerminalServer,
                   prefix + std::to_string(limits.total) + " scans already waiting");
    }
}

void SessionCore::State::configLocked(Connection& connection, const TConfigTerminal& config) {
    // As with scans, only the first refused configuration of a run is logged, and the run's length
    // is logged once a configuration is queued again.
    if (tables.pushConfig(connection.slot, config) == ConfigQueued::Yes)
        endDropRunLocked(connection.configsDropped, "configurations", connection.terminal);
    else if (connection.configsDropped++ == 0)
        logWarning(lcTerminalServer, "configuration of terminal " +
                                         std::to_string(connection.terminal) +
                                         " dropped: a newer one from it takes its place");
}

void SessionCore::State::endDropRunLocked(std::size_t& dropped, const char* what,
                                          int32_t terminal) {
    // A run of one was already logged when it began.
    if (dropped > 1)
        logWarning(lcTerminalServer, "terminal " + std::to_string(terminal) + ": " +
                                         std::to_string(dropped) + " " + what +
                                         " dropped in a row");
    dropped = 0;
}

bool SessionCore::State::queueLocked(ConnectionId id, Connection& connection,
                                     std::string_view line) {
    if (!connection.open())
        return false;
    // Example: with 60 bytes unsent, a bound of 64 and a 10-byte line, 70 > 64, so the connection
    // is ended instead of the line being queued.
    if (connection.unsent + line.size() > options.unsentOutput) {
        endLocked(id, Ending::Now); // it reads nothing: holding more would only grow
        return false;
    }
    connection.unsent += line.size();
    connection.sink->send(line);
    return true;
}

void SessionCore::State::helloTimeLocked(ConnectionId id, Connection& connection) {
    // A refused connection, a second deadline, or no grace phase at all ends the connection.
    if (connection.stage != Connection::Stage::AwaitingHello || connection.silent ||
        !graceFirst()) {
        endLocked(id, Ending::Now);
        return;
    }
    connection.silent = true;
    // Marking the connection silent may push out the oldest silent connection of its address or of
    // all, and that can be this one. Hence the stage check before its final deadline is set.
    if (const auto oldest = pending.markSilent(id))
        endLocked(*oldest, Ending::Now);
    if (connection.stage == Connection::Stage::AwaitingHello)
        setDeadlineLocked(id, connection, connection.opened + options.helloTimeout);
}

void SessionCore::State::setDeadlineLocked(ConnectionId id, Connection& connection,
                                           SessionClock::time_point at) {
    // Clearing first keeps each connection to at most one entry in deadlines.
    clearDeadlineLocked(id, connection);
    connection.deadline = at;
    deadlines.emplace(at, id);
}

void SessionCore::State::clearDeadlineLocked(ConnectionId id, Connection& connection) {
    if (connection.deadline)
        deadlines.erase({*connection.deadline, id});
    connection.deadline.reset();
}

void SessionCore::State::endLocked(ConnectionId id, Ending ending) {
    auto& connection = connections.at(id);
    // Ending twice does nothing, so callers need not check first.
    if (connection.stage == Connection::Stage::Ended)
        return;
    departLocked(id, connection);
    connection.stage = Connection::Stage::Ended;
    // The record stays in connections, still counting against the budget, until the transport
    // calls closed.
    connection.sink->close(ending);
}

void SessionCore::State::departLocked(ConnectionId id, Connection& connection) {
    endDropRunLocked(connection.scansDropped, "scans", connection.terminal);
    endDropRunLocked(connection.configsDropped, "configurations", connection.terminal);
    if (connection.slot >= 0) {
        // Its answers would have nowhere to go.
        auto dropped = tables.release(connection.slot);
        presence.gone(connection.terminal, dropped.size(), options.clock());
        presenceChangedLocked(PresenceChange::Kind::left, connection);
        for (auto& scan : dropped)
            droppedScans.add(scan.terminal, connection.address, std::move(scan.barcode));
        registered.erase(connection.terminal);
        connection.slot = -1;
    }
    // Done for every stage: both calls ignore what is absent, such as the pending entry of a
    // registered connection.
    pending.remove(id);
    clearDeadlineLocked(id, connection);
}

void SessionCore::State::logRefusalLocked(uint32_t address, const std::string& line) {
    // Throttled per address, so repeated knocking from one host writes at most one line per
    // interval.
    if (refusalLog.admit(address, options.clock()))
        logWarning(lcTerminalServer, line + " (said once a minute per address)");
}

bool SessionCore::State::admitsAddressLocked(uint32_t address) {
    if (options.allowList.admitsAddress(address))
        return true;
    logRefusalLocked(address,
                     "connection from " + formatIpv4(address) + " refused: not in Permitidos");
    return false;
}

void SessionCore::State::presenceChangedLocked(PresenceChange::Kind kind,
                                               const Connection& connection) {
    // Invoked with the mutex held, with a wall-clock time stamp; like scanArrived, it must not
    // call back into the core.
    if (options.presenceChanged)
        options.presenceChanged(
            {kind, connection.terminal, connection.address, std::chrono::system_clock::now()});
}

SessionClock::time_point SessionCore::State::nextDeadlineLocked() const {
    auto next = deadlines.empty() ? SessionClock::time_point::max() : deadlines.begin()->first;
    // Absences only count while presence watches them. Otherwise only connection deadlines count,
    // and time_point::max() is returned when there are none.
    if (presence.watchesAbsences())
        next = std::min(next, nextAbsenceCheck);
    return next;
}

SessionCore::SessionCore(SessionOptions options)
    : state_(std::make_unique<State>(std::move(options))) {}

SessionCore::~SessionCore() = default;

std::optional<ConnectionId>
SessionCore::open(uint32_t networkAddress, std::shared_ptr<ConnectionSink> sink, Framing framing) {
    auto& s = *state_;
    std::lock_guard lock(s.mutex);
    // Logs the refusal through the same per-address throttle and returns nullopt, so no id is
    // given out.
    const auto refuse = [&](const char* why) {
        s.logRefusalLocked(networkAddress,
                           "connection from " + formatIpv4(networkAddress) + " refused: " + why);
        return std::nullopt;
    };
    if (!s.admitsAddressLocked(networkAddress))
        return std::nullopt;
    // At the budget, room is made by ending the oldest pending connection of the most crowded
    // address. Registered connections are never ended for this, and when none is pending the
    // newcomer is refused.
    if (s.connections.size() >= s.connectionBudget()) {
        const auto oldest = s.pending.pickToMakeRoom();
        if (!oldest)
            return refuse("no descriptor left for it");
        s.endLocked(*oldest, Ending::Now);
    }
    // Ids start at 1 and only grow, so PendingConnections can treat the lowest id as the oldest.
    const ConnectionId id = s.nextId++;
    const auto now = s.options.clock();
    auto& connection =
        s.connections.try_emplace(id, networkAddress, std::move(sink), framing, now).first->second;
    // The pending bounds may end another waiting connection to make room for this one.
    if (const auto oldest = s.pending.add(id, networkAddress))
        s.endLocked(*oldest, Ending::Now);
    // The first deadline is the silent mark when there is a grace phase, and otherwise the HELLO
    // timeout.
    s.setDeadlineLocked(id, connection,
                        now + (s.graceFirst() ? s.options.silentAfter : s.options.helloTimeout));
    return id;
}

bool SessionCore::received(ConnectionId id, std::string_view bytes) {
    auto& s = *state_;
    std::lock_guard lock(s.mutex);
    const auto found = s.connections.find(id);
    // Returns false for an unknown connection or one no longer open, and its bytes are ignored.
    if (found == s.connections.end() || !found->second.open())
        return false;
    auto& connection = found->second;
    std::vector<std::string> lines;
    bool withinLimit = connection.splitter.feed(bytes, lines);
    // A message is one whole line without its LF, so feeding an LF completes it. Example: the
    // message HELLO 7 yields no line until the LF, then yields HELLO 7.
    if (connection.framing == Framing::Messages)
        withinLimit = connection.splitter.feed("\n", lines) && withinLimit;
    const auto now = s.options.clock();
    // Lines completed before an overflow are still handled. Handling stops as soon as a line
    // refuses or ends the connection.
    for (const auto& line : lines) {
        s.handleLineLocked(id, connection, line, now);
        if (!connection.open())
            return false;
    }
    if (!withinLimit) {
        s.endLocked(id, Ending::Now);
        return false;
    }
    return true;
}

void SessionCore::badText(ConnectionId id) {
    auto& s = *state_;
    std::lock_guard lock(s.mutex);
    // queueLocked ignores this once the connection is no longer open.
    if (const auto found = s.connections.find(id); found != s.connections.end())
        s.queueLocked(id, found->second, errorLine(kErrorBadText));
}

void SessionCore::written(ConnectionId id, std::size_t bytes) {
    auto& s = *state_;
    std::lock_guard lock(s.mutex);
    if (const auto found = s.connections.find(id); found != s.connections.end())
        found->second.unsent -= std::min(bytes, found->second.unsent);
}

void SessionCore::closed(ConnectionId id) {
    auto& s = *state_;
    std::lock_guard lock(s.mutex);
    const auto found = s.connections.find(id);
    if (found == s.connections.end())
        return;
    // A connection the core already ended has departed; one ended by its peer departs now.
    if (found->second.stage != Connection::Stage::Ended)
        s.departLocked(id, found->second);
    // Only here is the record removed, freeing its place in the connection budget.
    s.connections.erase(found);
}

SessionClock::time_point SessionCore::expire() {
    auto& s = *state_;
    std::lock_guard lock(s.mutex);
    const auto now = s.options.clock();
    // Deadlines are taken in time order, and each is cleared before helloTimeLocked may set the
    // next one. When expire runs late past both deadlines, the final one is already due, and the
    // same loop ends the connection.
    while (!s.deadlines.empty() && s.deadlines.begin()->first <= now) {
        const ConnectionId id = s.deadlines.begin()->second;
        // Every entry in deadlines belongs to a record still in connections, because departLocked
        // clears the entry before closed erases the record.
        auto& connection = s.connections.at(id);
        s.clearDeadlineLocked(id, connection);
        s.helloTimeLocked(id, connection);
    }
    if (s.presence.watchesAbsences() && now >= s.nextAbsenceCheck) {
        s.presence.checkAbsences(now);
        // Scheduled from now rather than from the missed check time, so a late call does not
        // trigger checks back to back.
        s.nextAbsenceCheck = now + kAbsenceCheckInterval;
    }
    return s.nextDeadlineLocked();
}

SessionClock::time_point SessionCore::nextDeadline() const {
    std::lock_guard lock(state_->mutex);
    return state_->nextDeadlineLocked();
}

bool SessionCore::admitsAddress(uint32_t networkAddress) {
    auto& s = *state_;
    std::lock_guard lock(s.mutex);
    return s.admitsAddressLocked(networkAddress);
}

bool SessionCore::admitsTerminal(int32_t terminal, uint32_t networkAddress) {
    auto& s = *state_;
    std::lock_guard lock(s.mutex);
    if (s.options.allowList.admitsTerminal(terminal, networkAddress))
        return true;
    s.logRefusalLocked(networkAddress, "request for terminal " + std::to_string(terminal) +
                                           " from " + formatIpv4(networkAddress) +
                                           " refused: the terminal is bound to another address");
    return false;
}

bool SessionCore::send(int32_t terminal, std::string_view line) {
    auto& s = *state_;
    std::lock_guard lock(s.mutex);
    const auto found = s.registered.find(terminal);
    // Returns false when the number is not registered or when the line could not be queued, in
    // which case the connection may have been ended over its output bound.
    return found != s.registered.end() &&
           s.queueLocked(found->second, s.connections.at(found->second), line);
}

std::optional<Scan> SessionCore::takeScan() {
    std::lock_guard lock(state_->mutex);
    return state_->tables.popScan();
}

std::optional<TConfigTerminal> SessionCore::takeConfig() {
    std::lock_guard lock(state_->mutex);
    return state_->tables.popConfig();
}

void SessionCore::snapshot(TTabConectados& table) const {
    std::lock_guard lock(state_->mutex);
    state_->tables.snapshot(table);
}

TerminalServerFigures SessionCore::figures() const {
    const auto& s = *state_;
    std::lock_guard lock(s.mutex);
    return {s.registered.size(), s.presence.welcomedCount(), s.presence.goneCount(),
            s.tables.scansWaiting(), s.droppedScans.total()};
}

std::vector<ConnectedTerminal> SessionCore::connectedTerminals() const {
    const auto& s = *state_;
    std::lock_guard lock(s.mutex);
    TTabConectados table;
    s.tables.snapshot(table);
    std::vector<ConnectedTerminal> connected;
    for (int slot = 0; slot < kTerminalSlots; ++slot) {
        const int32_t number = table.terminals[slot];
        // A zero number marks an empty slot, since HELLO never registers terminal 0.
        if (number == 0)
            continue;
        const auto since = s.presence.connectedSince(number);
        connected.push_back(
            {number, table.addresses[slot], since.value_or(std::chrono::system_clock::now())});
    }
    return connected;
}

std::vector<DroppedScan> SessionCore::takeDroppedScans() {
    std::lock_guard lock(state_->mutex);
    return state_->droppedScans.take();
}

std::size_t SessionCore::unsentBytes(int32_t terminal) const {
    const auto& s = *state_;
    std::lock_guard lock(s.mutex);
    const auto found = s.registered.find(terminal);
    // Unregistered numbers report 0 unsent bytes.
    return found == s.registered.end() ? 0 : s.connections.at(found->second).unsent;
}

std::optional<uint32_t> SessionCore::addressOf(int32_t terminal) const {
    const auto& s = *state_;
    std::lock_guard lock(s.mutex);
    const auto found = s.registered.find(terminal);
    if (found == s.registered.end())
        return std::nullopt;
    return s.connections.at(found->second).address;
}

} // namespace precivox
