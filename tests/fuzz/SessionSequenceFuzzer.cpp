// Several terminal sessions at once through the real session core: connections that come,
// say HELLO or stay silent, scan, send configuration replies, read slowly, fall silent and
// close, in any order, while time passes and the polling takes what waits and sends. A small
// model says what the core must do: who owns each number (a HELLO from another address
// refused, from the same one replacing the older connection), whose scan is taken next (the
// oldest of the address served least recently) and the bounds (scans per connection, per
// address and in all; terminals per address and in all; connections before HELLO, silent
// ones, descriptors; unsent output). Every line and every close the core asks of its
// transport is checked against it, and nothing of a closed session is ever handed out.
#include "FuzzCheck.h"
#include "Protocol.h"
#include "SessionCore.h"

#include <QtGlobal>
#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

using namespace precivox;
using namespace std::chrono_literals;

namespace {

// Small enough for short inputs to reach every bound.
constexpr ScanLimits kScanLimits{.perTerminal = 3, .perAddress = 5, .total = 12};
// At most 2 silent pre-HELLO connections per address, 3 silent in all, and 6 pending in all; the
// model enforces these in `helloTime` and `open`.
constexpr PendingLimits kPendingLimits{.silentPerAddress = 2, .silent = 3, .all = 6};
constexpr std::size_t kSlots = 6;
constexpr std::size_t kPerAddress = 3;
// This bounds connections not yet Gone. Ended ones still hold a descriptor until the transport
// closes them.
constexpr std::size_t kDescriptors = 12;
constexpr std::size_t kUnsentOutput = 64;
constexpr auto kSilentAfter = 2s;
constexpr auto kHelloTimeout = 10s;
// Hosts 0 to 3; host `kHosts - 1` is the only one allowed `kBoundTerminal`.
constexpr uint32_t kHosts = 4;
constexpr int32_t kBoundTerminal = 6; // from the last host only
// The model stops opening here, and the core never sees the attempt.
constexpr std::size_t kMostConnections = 64;

using Time = SessionClock::time_point;

uint32_t addressOf(uint32_t host) {
    // Network byte order is the form the core's snapshot table holds, which `check` compares with
    // directly.
    return htonl(0x0A000000u | host); // 10.0.0.host
}

// Records every line and ending the core asks for, so `check` can compare them with the model's
// own lists.
struct Sink final : ConnectionSink {
    void send(std::string_view line) override { lines.emplace_back(line); }
    void close(Ending how) override { endings.push_back(how); }

    std::vector<std::string> lines;
    std::vector<Ending> endings;
};

// A connection as the model sees it, with what its sink must have been given.
struct Connection {
    // Refused means an error is queued and the close waits for output, while the connection still
    // counts as pending. Ended means the core was asked to close but the descriptor is held until
    // `transportCloses`. Gone means the transport has closed it.
    enum class Stage { AwaitingHello, Refused, Registered, Ended, Gone };

    Connection(ConnectionId connection, uint32_t from, Framing lines, Time now,
               std::shared_ptr<Sink> itsSink)
        : id(connection), address(from), framing(lines), opened(now), sink(std::move(itsSink)),
          deadline(now + kSilentAfter) {}

    // Refused connections count as pending, so they weigh against the pending limits and the HELLO
    // timeout until they close.
    bool pending() const { return stage == Stage::AwaitingHello || stage == Stage::Refused; }
    bool open() const { return stage == Stage::AwaitingHello || stage == Stage::Registered; }

    ConnectionId id;
    uint32_t address;
    Framing framing;
    Time opened;
    std::shared_ptr<Sink> sink;
    std::optional<Time> deadline;
    Stage stage = Stage::AwaitingHello;
    bool silent = false;
    // Splits bytes the same way the core does, so the model sees the same lines.
    LineSplitter splitter;
    int32_t terminal = 0;
    // Bytes queued but not yet reported written; kept within `kUnsentOutput`.
    std::size_t unsent = 0;
    std::vector<std::string> lines;
    std::vector<Ending> endings;
};

// `connection` indexes `connections_`, which only grows, so the index stays valid after the
// connection closes.
struct WaitingScan {
    std::size_t connection;
    std::string barcode;
};

class Input {
public:
    Input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return position_ >= size_; }
    // Reading past the end yields 0, so a truncated input still runs deterministically.
    uint8_t next() { return empty() ? 0 : data_[position_++]; }
    std::string_view bytes(std::size_t count) {
        count = std::min(count, size_ - position_);
        std::string_view taken(reinterpret_cast<const char*>(data_) + position_, count);
        position_ += count;
        return taken;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

class Sessions {
public:
    Sessions() : core_(options()) {}

    void open(uint32_t host, Framing framing) {
        if (connections_.size() >= kMostConnections)
            return;
        // Ended connections count here, because their descriptor is held until the transport
        // closes them.
        const bool noDescriptor = countIf([](const Connection& c) {
                                      return c.stage != Connection::Stage::Gone;
                                  }) >= kDescriptors;
        // With every descriptor in use, the core must make room by ending a pending connection
        // from the most crowded address. With none pending, the open must be refused, with no id
        // given.
        const auto roomMade = noDescriptor ? mostCrowdedOldest() : std::nullopt;
        const bool refused = noDescriptor && !roomMade;
        auto sink = std::make_shared<Sink>();
        const auto id = core_.open(addressOf(host), sink, framing);
        FUZZ_CHECK(id.has_value() != refused);
        // Opening by itself must send nothing and ask for no close.
        FUZZ_CHECK(sink->lines.empty() && sink->endings.empty());
        if (refused)
            return;
        if (roomMade)
            end(*roomMade, Ending::Now);
        // This is counted after any eviction above. If 6 connections are already pending, the new
        // one would be the seventh, so the oldest of the most crowded address is ended first.
        if (countIf([](const Connection& c) { return c.pending(); }) >= kPendingLimits.all)
            end(*mostCrowdedOldest(), Ending::Now);
        // The new connection is added only after the evictions, so it can never be chosen to make
        // room for itself.
        connections_.emplace_back(*id, addressOf(host), framing, now_, std::move(sink));
    }

    void feed(std::size_t index, std::string_view bytes) {
        auto& c = connections_[index];
        bool reading = c.open();
        if (reading) {
            std::vector<std::string> lines;
            bool withinLimit = c.splitter.feed(bytes, lines);
            // In Messages framing each chunk is one whole message, so the model ends it with a
            // newline. The chunk is in limit only if both feeds stay within the line length.
            if (c.framing == Framing::Messages)
                withinLimit = c.splitter.feed("\n", lines) && withinLimit;
            for (const auto& line : lines) {
                handleLine(index, line);
                // Once a line ends the connection, the rest of that chunk is ignored.
                if (!c.open())
                    break;
            }
            // The core must report whether it keeps reading. It does not if the connection was
            // closed, was ended by a line, or had an over-long line; the last of these ends it
            // now.
            reading = c.open() && withinLimit;
            if (c.open() && !withinLimit)
                end(index, Ending::Now);
        }
        FUZZ_CHECK(core_.received(c.id, bytes) == reading);
    }

    void advance(std::chrono::milliseconds time) {
        now_ += time;
        // Deadlines are handled earliest first, with ties going to the lower index. `helloTime`
        // may set a new deadline that is already due, so this loops until none is due. For
        // example, advancing 3 s on a connection opened at t handles t+2s (marked silent) and
        // leaves t+10s pending.
        for (;;) {
            std::optional<std::size_t> due;
            for (std::size_t i = 0; i < connections_.size(); ++i) {
                const auto& c = connections_[i];
                if (c.deadline && *c.deadline <= now_ &&
                    (!due || *c.deadline < *connections_[*due].deadline))
                    due = i;
            }
            if (!due)
                break;
            helloTime(*due);
        }
        // The core expires its own connections after the model has caught up, so both have applied
        // the same deadlines when `check` runs.
        core_.expire();
    }

    void transportCloses(std::size_t index) {
        auto& c = connections_[index];
        if (c.stage == Connection::Stage::Gone)
            return;
        core_.closed(c.id);
        // Ended connections already departed in `end`, and departing twice would count their scans
        // as dropped twice.
        if (c.stage != Connection::Stage::Ended)
            depart(index);
        c.stage = Connection::Stage::Gone;
    }

    // Plays the transport finishing every close the core asked for.
    void reapEnded() {
        for (std::size_t i = 0; i < connections_.size(); ++i)
            if (connections_[i].stage == Connection::Stage::Ended)
                transportCloses(i);
    }

    void takeScan() {
        const auto scan = core_.takeScan();
        // The core must hold a scan exactly when the model does, and it must be the one
        // `nextInTurn` picks.
        FUZZ_CHECK(scan.has_value() == !scans_.empty());
        if (!scan)
            return;
        const auto next = nextInTurn();
        const auto& from = connections_[scans_[next].connection];
        FUZZ_CHECK(from.stage == Connection::Stage::Registered);
        FUZZ_CHECK(scan->terminal == from.terminal && scan->barcode == scans_[next].barcode);
        // The address gets a fresh turn number, which puts it behind every address served earlier
        // or never.
        lastServed_[from.address] = ++turns_;
        scans_.erase(scans_.begin() + static_cast<std::ptrdiff_t>(next));
    }

    void takeReply() {
        const auto reply = core_.takeConfig();
        FUZZ_CHECK(reply.has_value() == !replies_.empty());
        if (!reply)
            return;
        // Replies come out in arrival order and are compared byte for byte, including the terminal
        // number set in `replied`.
        FUZZ_CHECK(std::memcmp(&*reply, &replies_.front().second, sizeof *reply) == 0);
        replies_.pop_front();
    }

    void send(int32_t terminal, std::size_t size) {
        // A line of 1 to 40 bytes. The core must accept it only if the number has a registered
        // owner and the line fits that owner's unsent output; if it does not fit, the owner is
        // ended.
        const std::string line = std::string(size, 'P') + "\n";
        const auto owner = ownerOf(terminal);
        const bool queued = owner && queue(*owner, line);
        FUZZ_CHECK(core_.send(terminal, line) == queued);
    }

    void written(std::size_t index, std::size_t bytes) {
        auto& c = connections_[index];
        // Clamped, so the transport never reports more written than was queued.
        bytes = std::min(bytes, c.unsent);
        core_.written(c.id, bytes);
        c.unsent -= bytes;
    }

    std::optional<std::size_t> pick(uint8_t choice) const {
        if (connections_.empty())
            return std::nullopt;
        // Any connection can be picked, Gone ones included; operations on them must be refused or
        // ignored.
        return choice % connections_.size();
    }

    const Connection& at(std::size_t index) const { return connections_[index]; }

    // Everything the core shows against the model, and the bounds.
    void check() {
        std::map<int32_t, uint32_t> registered;
        std::map<uint32_t, std::size_t> perAddress;
        for (const auto& c : connections_) {
            FUZZ_CHECK(c.sink->lines == c.lines);
            FUZZ_CHECK(c.sink->endings == c.endings);
            if (c.stage == Connection::Stage::Registered) {
                // Each terminal number is registered at most once.
                FUZZ_CHECK(registered.emplace(c.terminal, c.address).second);
                FUZZ_CHECK(++perAddress[c.address] <= kPerAddress);
                FUZZ_CHECK(core_.unsentBytes(c.terminal) == c.unsent);
            }
            if (c.pending())
                FUZZ_CHECK(now_ < c.opened + kHelloTimeout);
        }
        FUZZ_CHECK(registered.size() <= kSlots);
        TTabConectados table;
        core_.snapshot(table);
        std::map<int32_t, uint32_t> listed;
        for (int slot = 0; slot < kTerminalSlots; ++slot) {
            if (table.terminals[slot] == 0)
                continue;
            // Only the first `kSlots` slots may be used, and each number appears once.
            FUZZ_CHECK(slot < static_cast<int>(kSlots));
            FUZZ_CHECK(listed.emplace(table.terminals[slot], table.addresses[slot]).second);
        }
        // The table must list exactly the registered numbers, each with its connection's address.
        FUZZ_CHECK(listed == registered);
        FUZZ_CHECK(table.count == static_cast<int32_t>(registered.size()));

        const auto figures = core_.figures();
        FUZZ_CHECK(figures.connected == registered.size());
        FUZZ_CHECK(figures.scansWaiting == scans_.size());
        FUZZ_CHECK(figures.scansDropped == scansDropped_);
        // The core reports through `scanArrived` only scans it queued, so the number reported must
        // equal the number the model queued.
        FUZZ_CHECK(scansArrived_ == scansQueued_);
        FUZZ_CHECK(scans_.size() <= kScanLimits.total);
        std::map<uint32_t, std::size_t> scansFrom;
        std::map<std::size_t, std::size_t> scansOf;
        for (const auto& scan : scans_) {
            FUZZ_CHECK(++scansOf[scan.connection] <= kScanLimits.perTerminal);
            FUZZ_CHECK(++scansFrom[connections_[scan.connection].address] <=
                       kScanLimits.perAddress);
        }

        std::map<uint32_t, std::size_t> silentFrom;
        std::size_t silent = 0;
        for (const auto& c : connections_)
            if (c.pending() && c.silent) {
                ++silent;
                FUZZ_CHECK(++silentFrom[c.address] <= kPendingLimits.silentPerAddress);
            }
        FUZZ_CHECK(silent <= kPendingLimits.silent);
        FUZZ_CHECK(countIf([](const Connection& c) { return c.pending(); }) <= kPendingLimits.all);
        // Unlike in `open`, Ended connections are left out here.
        FUZZ_CHECK(countIf([](const Connection& c) {
                       return c.stage != Connection::Stage::Gone &&
                              c.stage != Connection::Stage::Ended;
                   }) <= kDescriptors);
    }

    // After every transport close, no scan or reply of any session may still be handed out.
    void closeAll() {
        for (std::size_t i = 0; i < connections_.size(); ++i)
            transportCloses(i);
        check();
        FUZZ_CHECK(!core_.takeScan());
        FUZZ_CHECK(!core_.takeConfig());
        FUZZ_CHECK(core_.figures().connected == 0);
    }

private:
    SessionOptions options() {
        SessionOptions options;
        options.helloTimeout = kHelloTimeout;
        options.silentAfter = kSilentAfter;
        options.pending = kPendingLimits;
        options.scans = kScanLimits;
        options.slots = kSlots;
        options.unsentOutput = kUnsentOutput;
        options.connections = kDescriptors;
        // The entry named PorEndereco carries `kPerAddress`, and the other binds `kBoundTerminal`
        // to host `kHosts - 1`, which is what `helloReceived` checks.
        options.allowList = TerminalAllowList::parse({{"PorEndereco", std::to_string(kPerAddress)},
                                                      {std::to_string(kBoundTerminal),
                                                       "10.0.0." + std::to_string(kHosts - 1)}})
                                .list;
        // The core reads time from the model's clock, so both judge deadlines by the same `now_`.
        options.scanArrived = [this] { ++scansArrived_; };
        options.clock = [this] { return now_; };
        return options;
    }

    template <typename Predicate> std::size_t countIf(Predicate predicate) const {
        return static_cast<std::size_t>(
            std::count_if(connections_.begin(), connections_.end(), predicate));
    }

    std::optional<std::size_t> ownerOf(int32_t terminal) const {
        for (std::size_t i = 0; i < connections_.size(); ++i)
            if (connections_[i].stage == Connection::Stage::Registered &&
                connections_[i].terminal == terminal)
                return i;
        return std::nullopt;
    }

    // Of the connections before HELLO: the oldest of the address holding the most (of
    // those, the one whose oldest is oldest).
    std::optional<std::size_t> mostCrowdedOldest() const {
        // For example, with address A pending at indexes 2 and 5 and B at 1 and 3, both hold two,
        // so B's oldest (1) is returned.
        std::map<uint32_t, std::pair<std::size_t, std::size_t>> byAddress; // count, oldest
        for (std::size_t i = 0; i < connections_.size(); ++i) {
            if (!connections_[i].pending())
                continue;
            // `try_emplace` keeps the first index seen, which is the oldest because connections
            // are stored in opening order.
            auto [entry, added] = byAddress.try_emplace(connections_[i].address, 0, i);
            ++entry->second.first;
        }
        std::optional<std::pair<std::size_t, std::size_t>> chosen;
        for (const auto& [address, crowd] : byAddress)
            if (!chosen || crowd.first > chosen->first ||
                (crowd.first == chosen->first && crowd.second < chosen->second))
                chosen = crowd;
        if (!chosen)
            return std::nullopt;
        return chosen->second;
    }

    std::optional<std::size_t> oldestSilent(std::optional<uint32_t> address) const {
        for (std::size_t i = 0; i < connections_.size(); ++i) {
            const auto& c = connections_[i];
            // The first match in index order is the oldest opened.
            if (c.pending() && c.silent && (!address || c.address == *address))
                return i;
        }
        return std::nullopt;
    }

    // Picks the scan whose address has the lowest last-served turn, never-served counting as 0.
    // The strict comparison keeps the earliest arrival among ties. For example, with scans from A
    // (served at turn 4), B (never) and A, B's scan comes first.
    std::size_t nextInTurn() const {
        std::optional<std::size_t> next;
        std::optional<uint64_t> nextTurn;
        for (std::size_t i = 0; i < scans_.size(); ++i) {
            const auto served = lastServed_.find(connections_[scans_[i].connection].address);
            const uint64_t turn = served == lastServed_.end() ? 0 : served->second;
            if (!next || turn < *nextTurn) {
                next = i;
                nextTurn = turn;
            }
        }
        // Only called when `scans_` is not empty, so `next` is set.
        return *next;
    }

    void handleLine(std::size_t index, std::string_view text) {
        auto& c = connections_[index];
        auto line = parseTerminalLine(text);
        const bool hello =
            std::holds_alternative<HelloLine>(line) || std::holds_alternative<BadHelloLine>(line);
        // Before HELLO, a valid HELLO registers, a malformed HELLO is refused, and anything else
        // gets an error while the connection keeps waiting.
        if (c.stage == Connection::Stage::AwaitingHello) {
            if (const auto* valid = std::get_if<HelloLine>(&line))
                helloReceived(index, valid->terminal);
            else if (hello)
                refuse(index, kErrorBadTerminalNumber);
            else
                queue(index, errorLine(kErrorHelloFirst));
            return;
        }
        // After registration, another HELLO only gets an error.
        if (hello)
            queue(index, errorLine(kErrorAlreadyRegistered));
        else if (auto* scan = std::get_if<ScanLine>(&line))
            scanned(index, std::move(scan->barcode));
        else if (const auto* config = std::get_if<ConfigLine>(&line))
            replied(index, config->config);
        else if (std::holds_alternative<BadConfigLine>(line))
            queue(index, errorLine(kErrorBadConfig));
        else
            queue(index, errorLine(kErrorUnknownCommand));
    }

    // What the core must answer: ownership first by the allow-list, then by whoever holds
    // the number, then the places left.
    void helloReceived(std::size_t index, int32_t terminal) {
        auto& c = connections_[index];
        // The allow-list is checked before ownership, so the bound number is refused from other
        // addresses even when nobody holds it.
        if (terminal == kBoundTerminal && c.address != addressOf(kHosts - 1)) {
            refuse(index, kErrorNotAllowed);
            return;
        }
        if (const auto owner = ownerOf(terminal)) {
            if (connections_[*owner].address != c.address) {
                refuse(index, kErrorNumberInUse);
                return;
            }
            // A HELLO from the same address replaces the older connection, which is ended first so
            // its place counts as free below.
            end(*owner, Ending::Now);
        }
        const auto fromAddress = countIf([&](const Connection& other) {
            return other.stage == Connection::Stage::Registered && other.address == c.address;
        });
        const auto all = countIf(
            [](const Connection& other) { return other.stage == Connection::Stage::Registered; });
        if (fromAddress >= kPerAddress || all >= kSlots) {
            refuse(index, kErrorFull);
            return;
        }
        c.stage = Connection::Stage::Registered;
        c.terminal = terminal;
        // Registered connections have no deadline.
        c.deadline.reset();
        queue(index, welcomeLine(terminal));
    }

    void refuse(std::size_t index, std::string_view reason) {
        // If the error line does not fit, `queue` has already ended the connection now, so no
        // after-output ending is recorded.
        if (!queue(index, errorLine(reason)))
            return;
        // A refused connection stays pending and counts against the pending limits until it
        // closes.
        connections_[index].stage = Connection::Stage::Refused;
        connections_[index].endings.push_back(Ending::AfterOutput);
    }

    void scanned(std::size_t index, std::string barcode) {
        const auto& c = connections_[index];
        std::size_t ofConnection = 0, fromAddress = 0;
        for (const auto& scan : scans_) {
            ofConnection += scan.connection == index;
            fromAddress += connections_[scan.connection].address == c.address;
        }
        // A scan is dropped when any one limit is reached. With 12 scans waiting, a thirteenth is
        // dropped even if its connection has none waiting.
        if (ofConnection >= kScanLimits.perTerminal || fromAddress >= kScanLimits.perAddress ||
            scans_.size() >= kScanLimits.total) {
            ++scansDropped_;
            return;
        }
        scans_.push_back({index, std::move(barcode)});
        ++scansQueued_;
    }

    void replied(std::size_t index, TConfigTerminal config) {
        // Only one reply per connection waits; a newer one replaces the older and moves to the
        // back.
        std::erase_if(replies_, [&](const auto& reply) { return reply.first == index; });
        config.terminal = connections_[index].terminal;
        replies_.emplace_back(index, config);
    }

    bool queue(std::size_t index, const std::string& line) {
        auto& c = connections_[index];
        if (!c.open())
            return false;
        // For example, with 60 bytes unsent a 5-byte line would make 65, over 64, so the
        // connection is ended now instead.
        if (c.unsent + line.size() > kUnsentOutput) {
            end(index, Ending::Now);
            return false;
        }
        c.unsent += line.size();
        c.lines.push_back(line);
        return true;
    }

    void helloTime(std::size_t index) {
        auto& c = connections_[index];
        c.deadline.reset();
        // A connection reaching its second deadline, or one already refused, is ended.
        if (c.stage != Connection::Stage::AwaitingHello || c.silent) {
            end(index, Ending::Now);
            return;
        }
        c.silent = true;
        const std::size_t silentFrom = countIf([&](const Connection& other) {
            return other.pending() && other.silent && other.address == c.address;
        });
        const std::size_t silent =
            countIf([](const Connection& other) { return other.pending() && other.silent; });
        // The per-address silent limit is checked first; either limit ends the oldest silent
        // connection in its scope, which may be `c` itself.
        if (silentFrom > kPendingLimits.silentPerAddress)
            end(*oldestSilent(c.address), Ending::Now);
        else if (silent > kPendingLimits.silent)
            end(*oldestSilent(std::nullopt), Ending::Now);
        // The HELLO timeout is counted from opening, and it is set only if `c` survived the
        // eviction.
        if (c.stage == Connection::Stage::AwaitingHello)
            c.deadline = c.opened + kHelloTimeout;
    }

    void end(std::size_t index, Ending how) {
        auto& c = connections_[index];
        // Ending twice would record a second ending.
        if (c.stage == Connection::Stage::Ended || c.stage == Connection::Stage::Gone)
            return;
        depart(index);
        c.stage = Connection::Stage::Ended;
        c.endings.push_back(how);
    }

    // Its scans and reply are never handed out.
    void depart(std::size_t index) {
        auto& c = connections_[index];
        if (c.stage == Connection::Stage::Registered) {
            // Only registered connections can have scans or replies, since those lines are handled
            // only after HELLO. Their removed scans count as dropped, matching the core's figure.
            scansDropped_ += static_cast<uint64_t>(std::erase_if(
                scans_, [&](const WaitingScan& scan) { return scan.connection == index; }));
            std::erase_if(replies_, [&](const auto& reply) { return reply.first == index; });
        }
        c.deadline.reset();
    }

    Time now_ = Time() + 1h;
    std::size_t scansArrived_ = 0;
    SessionCore core_;
    std::deque<Connection> connections_;
    std::vector<WaitingScan> scans_; // in order of arrival
    std::size_t scansQueued_ = 0;
    uint64_t scansDropped_ = 0;
    // The turn number at which each address last had a scan taken.
    std::map<uint32_t, uint64_t> lastServed_;
    uint64_t turns_ = 0;
    // Replies in arrival order, each with the index of the connection that sent it.
    std::deque<std::pair<std::size_t, TConfigTerminal>> replies_;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The core's log lines about peers would only slow the runs down.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Input input(data, size);
    Sessions sessions;
    std::size_t scanned = 0;
    while (!input.empty()) {
        // 0 opens, 6 advances time, 8 reaps, 9 takes a scan or reply, and 10 sends; the rest act
        // on a picked connection.
        const uint8_t operation = input.next() % 12;
        if (operation == 0) {
            const uint8_t how = input.next();
            // Messages framing is chosen when bits 2 to 4 are all set, one byte value in eight.
            sessions.open(how % kHosts, (how & 0x1C) == 0x1C ? Framing::Messages : Framing::Lines);
        } else if (operation == 6) {
            // From 0 to 3.75 s in steps of 250 ms.
            sessions.advance(std::chrono::milliseconds(250 * (input.next() % 16)));
        } else if (operation == 8) {
            sessions.reapEnded();
        } else if (operation == 9) {
            if (input.next() % 2)
                sessions.takeScan();
            else
                sessions.takeReply();
        } else if (operation == 10) {
            const uint8_t terminal = input.next();
            // Numbers 1 to 7, so some sends go to numbers nobody holds; line sizes are 0 to 39.
            sessions.send(1 + terminal % 7, input.next() % 40);
        } else if (const auto index = sessions.pick(input.next())) {
            const bool messages = sessions.at(*index).framing == Framing::Messages;
            // Messages framing gets no newline, since `feed` adds one.
            const std::string end = messages ? "" : "\n";
            switch (operation) {
            case 1: {
                const uint8_t length = input.next();
                if (length >= 250)
                    sessions.feed(*index, std::string(kMaxLineLength + 7, 'X'));
                else
                    sessions.feed(*index, input.bytes(length % 48));
                break;
            }
            case 2:
                sessions.feed(*index, "HELLO " + std::to_string(1 + input.next() % 7) + end);
                break;
            case 3:
            case 4:
                // Barcodes are numbered in order, so each is unique and shows which scan came out.
                sessions.feed(*index, "SCAN " + std::to_string(++scanned) + end);
                break;
            case 5:
                sessions.feed(*index,
                              "CONFIG a\tb\tc\t" + std::to_string(*index) + "\te\tf\tg\t1" + end);
                break;
            case 7:
                sessions.transportCloses(*index);
                break;
            case 11:
                sessions.written(*index, input.next() % 64);
                break;
            }
        }
        // The model and the core are compared after every operation, not only at the end.
        sessions.check();
    }
    sessions.closeAll();
    return 0;
}
