#pragma once

#include "ConnectionSink.h"
#include "DroppedScans.h"
#include "PendingConnections.h"
#include "TerminalAllowList.h"
#include "TerminalTables.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace precivox {

using SessionClock = std::chrono::steady_clock;

// A terminal registered, or a registered terminal gone, whatever ended its connection.
struct PresenceChange {
    enum class Kind { registered, left };
    Kind kind = Kind::registered;
    int32_t terminal = 0;
    uint32_t address = 0; // network byte order
    std::chrono::system_clock::time_point at;
};

struct SessionOptions {
    std::chrono::milliseconds helloTimeout = std::chrono::seconds(10);
    // A connection without HELLO this long counts as silent: terminals say it at once,
    // also a thousand of them connecting together on a busy machine.
    std::chrono::milliseconds silentAfter = std::chrono::seconds(2);
    PendingLimits pending;
    ScanLimits scans;
    std::size_t slots = kUsableSlots;
    // Output queued for a connection and not yet written, past which it is cut off.
    std::size_t unsentOutput = 64 * 1024;
    // Connections open at once over every transport; nothing: what the open-files limit
    // leaves beside the descriptors the rest of the program needs.
    std::optional<std::size_t> connections;
    // The [Terminais] section of the settings file, its per-address bound included.
    TerminalAllowList allowList;
    // Called with the core's lock held, on the thread that brought the scan, whenever a scan
    // starts to wait: it may only arrange for the scans to be taken, never call the core.
    std::function<void()> scanArrived;
    // Called with the core's lock held, on the thread that brought the change, as a terminal
    // registers and as a registered one goes: it may only hand the change on, never wait,
    // never call the core.
    std::function<void(const PresenceChange&)> presenceChanged;
    std::function<SessionClock::time_point()> clock = [] { return SessionClock::now(); };
};

// A registered terminal, as the console lists it.
struct ConnectedTerminal {
    int32_t number = 0;
    uint32_t address = 0; // IPv4, network byte order
    std::chrono::system_clock::time_point since;
};

// What the server has seen since start, for the figures and the service's status.
struct TerminalServerFigures {
    std::size_t connected = 0;      // registered now
    std::uint64_t welcomed = 0;     // HELLOs welcomed
    std::uint64_t gone = 0;         // registered terminals gone
    std::size_t scansWaiting = 0;   // received and not yet taken
    std::uint64_t scansDropped = 0; // never taken: a queue full, a terminal gone first
};

// The terminals' sessions without any networking: every rule about peers, whatever the
// transport that brought them. Registration and number ownership, the slot and per-address
// bounds, the connections before HELLO and their time-outs, the queues and their turns, the
// unsent-output bound, the descriptors left to the rest of the program and the log lines
// about peers. Thread-safe: each transport calls it from its own thread, the library's
// callers from theirs.
//
// A transport opens each connection it accepts with a sink (ConnectionSink), passes on what
// it reads, what it has written and when the connection is gone, and calls expire() at
// nextDeadline(). It applies kUnacknowledgedOutputLimit to its connections.
class SessionCore {
public:
    // Keep-alives go out every second: when what was sent stays unacknowledged this long,
    // the terminal vanished without closing and the connection is given up, freeing its
    // number. The kernel knows what is acknowledged, so each transport applies it to its
    // sockets (TCP_USER_TIMEOUT).
    static constexpr std::chrono::seconds kUnacknowledgedOutputLimit{10};

    explicit SessionCore(SessionOptions options = {});
    ~SessionCore();
    SessionCore(const SessionCore&) = delete;
    SessionCore& operator=(const SessionCore&) = delete;

    // A connection accepted from `networkAddress` (network byte order). Nothing: refused
    // (not in Permitidos, no descriptor left); close it without a word, the core keeps no
    // hold of the sink.
    std::optional<ConnectionId> open(uint32_t networkAddress, std::shared_ptr<ConnectionSink> sink,
                                     Framing framing = Framing::Lines);
    // What the connection read. False: read no more, the core is ending the connection.
    bool received(ConnectionId connection, std::string_view bytes);
    // Bytes of what the sink was given that are now written.
    void written(ConnectionId connection, std::size_t bytes);
    // The connection is gone, whoever ended it: its descriptor is free again.
    void closed(ConnectionId connection);
    // A message the transport could not turn into the protocol's text (a character beyond
    // Latin-1): answered ERROR bad text and dropped, whatever the connection's stage.
    void badText(ConnectionId connection);
    // Applies the time-based rules due by now; returns when they are next due
    // (time_point::max() when nothing is).
    SessionClock::time_point expire();
    SessionClock::time_point nextDeadline() const;

    // The allow-list for peers that are no connection of the core: a request of a screen
    // listener, asked before anything of it is read. A refusal is logged as the core logs
    // its own.
    bool admitsAddress(uint32_t networkAddress);
    // Whether a request from `networkAddress` may be counted for `terminal` (a number bound
    // to another address may not).
    bool admitsTerminal(int32_t terminal, uint32_t networkAddress);

    // The library's operations.
    bool send(int32_t terminal, std::string_view line); // false: not connected, or cut off
    std::optional<Scan> takeScan();
    std::optional<TConfigTerminal> takeConfig();
    void snapshot(TTabConectados& table) const;
    TerminalServerFigures figures() const;
    // In slot order, as the window lists them.
    std::vector<ConnectedTerminal> connectedTerminals() const;
    // The scans dropped since the last call (the most recent thousand), oldest first.
    std::vector<DroppedScan> takeDroppedScans();
    // Output queued for a registered terminal and not yet written; 0 when not connected.
    std::size_t unsentBytes(int32_t terminal) const;
    // The address a registered terminal is connected from; nothing when it is not.
    std::optional<uint32_t> addressOf(int32_t terminal) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace precivox
