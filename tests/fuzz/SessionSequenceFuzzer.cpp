// Several terminal sessions at once, as the server keeps their books: connections that
// come, say HELLO or stay silent, scan, send configuration replies and close, in any
// order, while the polling takes what waits. Against a plain model of the same sessions:
// no bound on what waits is passed (per connection, per address, in all), nothing is
// refused below a bound, and nothing of a closed session is ever handed out.
#include "FuzzCheck.h"
#include "PendingConnections.h"
#include "Protocol.h"
#include "TerminalTables.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

using namespace precivox;

namespace {

// Small enough for short inputs to reach every bound.
constexpr ScanLimits kScanLimits{.perTerminal = 3, .perAddress = 5, .total = 12};
constexpr PendingLimits kPendingLimits{.silentPerAddress = 2, .silent = 3, .all = 6};
constexpr std::size_t kMostSessions = 64;
constexpr uint32_t kAddresses = 4;

struct Session {
    Session(ConnectionId connection, uint32_t from) : id(connection), address(from) {}

    ConnectionId id;
    uint32_t address;
    bool open = true;
    bool silent = false;
    int32_t terminal = 0; // 0 until registered
    int slot = -1;
    LineSplitter splitter;
    std::size_t scansWaiting = 0;
    bool replyWaiting = false;
};

class Input {
public:
    Input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return position_ >= size_; }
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
    void connect(uint32_t address) {
        if (sessions_.size() >= kMostSessions)
            return;
        const ConnectionId id = sessions_.size() + 1;
        const auto crowded = mostCrowded();
        const auto closed = pending_.add(id, address);
        FUZZ_CHECK(closed.has_value() == (pendingCount() >= kPendingLimits.all));
        if (closed) {
            FUZZ_CHECK(std::count(crowded.begin(), crowded.end(), at(*closed).address) > 0);
            FUZZ_CHECK(*closed == oldestPending(at(*closed).address, false));
        }
        sessions_.emplace_back(id, address);
        if (closed)
            close(at(*closed));
        checkPendingBounds();
    }

    void markSilent(Session& session) {
        if (!session.open || session.terminal != 0 || session.silent)
            return;
        session.silent = true;
        const auto closed = pending_.markSilent(session.id);
        if (closed) {
            auto& victim = at(*closed);
            FUZZ_CHECK(victim.silent);
            FUZZ_CHECK(*closed == oldestPending(victim.address, true) ||
                       *closed == oldestPending(std::nullopt, true));
            close(victim);
        }
        checkPendingBounds();
    }

    void feed(Session& session, std::string_view bytes) {
        if (!session.open)
            return;
        std::vector<std::string> lines;
        const bool withinLimit = session.splitter.feed(bytes, lines);
        for (const auto& line : lines) {
            if (!session.open)
                return;
            const auto parsed = parseTerminalLine(line);
            if (const auto* greeting = std::get_if<HelloLine>(&parsed))
                hello(session, greeting->terminal);
            else if (std::holds_alternative<ScanLine>(parsed))
                scan(session);
            else if (std::holds_alternative<ConfigLine>(parsed))
                config(session);
        }
        if (!withinLimit)
            close(session);
    }

    void hello(Session& session, int32_t terminal) {
        if (!session.open || session.terminal != 0)
            return;
        for (auto& older : sessions_)
            if (older.open && older.terminal == terminal)
                close(older);
        const auto slot = tables_.occupy(terminal, session.address);
        FUZZ_CHECK(slot.has_value());
        session.terminal = terminal;
        session.slot = *slot;
        pending_.remove(session.id);
    }

    void scan(Session& session) {
        if (!session.open || session.terminal == 0)
            return;
        ScanQueued expected = ScanQueued::Yes;
        if (session.scansWaiting >= kScanLimits.perTerminal)
            expected = ScanQueued::TerminalFull;
        else if (scansFrom(session.address) >= kScanLimits.perAddress)
            expected = ScanQueued::AddressFull;
        else if (scansFrom(std::nullopt) >= kScanLimits.total)
            expected = ScanQueued::QueueFull;
        FUZZ_CHECK(tables_.pushScan(session.slot, std::to_string(session.id), {}) == expected);
        if (expected == ScanQueued::Yes)
            ++session.scansWaiting;
    }

    void config(Session& session) {
        if (!session.open || session.terminal == 0)
            return;
        TConfigTerminal reply{};
        std::snprintf(reply.texts[0], sizeof reply.texts[0], "%llu",
                      static_cast<unsigned long long>(session.id));
        const auto queued = tables_.pushConfig(session.slot, reply);
        FUZZ_CHECK((queued == ConfigQueued::ReplacedOlder) == session.replyWaiting);
        session.replyWaiting = true;
    }

    void close(Session& session) {
        if (!session.open)
            return;
        session.open = false;
        if (session.slot >= 0)
            FUZZ_CHECK(tables_.release(session.slot).size() == session.scansWaiting);
        else
            pending_.remove(session.id);
        session.scansWaiting = 0;
        session.replyWaiting = false;
        checkPendingBounds();
    }

    void makeRoom() {
        const auto crowded = mostCrowded();
        const auto closed = pending_.pickToMakeRoom();
        FUZZ_CHECK(closed.has_value() == (pendingCount() > 0));
        if (!closed)
            return;
        FUZZ_CHECK(std::count(crowded.begin(), crowded.end(), at(*closed).address) > 0);
        close(at(*closed));
    }

    void takeScan() {
        const auto scan = tables_.popScan();
        FUZZ_CHECK(scan.has_value() == (scansFrom(std::nullopt) > 0));
        if (!scan)
            return;
        auto& from = at(std::stoull(scan->barcode));
        FUZZ_CHECK(from.open && from.scansWaiting > 0 && from.terminal == scan->terminal);
        --from.scansWaiting;
    }

    void takeReply() {
        const auto reply = tables_.popConfig();
        const bool anyWaiting = std::any_of(sessions_.begin(), sessions_.end(),
                                            [](const Session& s) { return s.replyWaiting; });
        FUZZ_CHECK(reply.has_value() == anyWaiting);
        if (!reply)
            return;
        auto& from = at(std::stoull(reply->texts[0]));
        FUZZ_CHECK(from.open && from.replyWaiting && from.terminal == reply->terminal);
        from.replyWaiting = false;
    }

    Session* pick(uint8_t choice) {
        return sessions_.empty() ? nullptr : &sessions_[choice % sessions_.size()];
    }

    void closeAll() {
        for (auto& session : sessions_)
            close(session);
        FUZZ_CHECK(!tables_.popScan());
        FUZZ_CHECK(!tables_.popConfig());
        FUZZ_CHECK(pending_.size() == 0);
        TTabConectados table;
        tables_.snapshot(table);
        FUZZ_CHECK(table.count == 0);
    }

private:
    Session& at(ConnectionId id) { return sessions_[id - 1]; }

    std::size_t scansFrom(std::optional<uint32_t> address) const {
        std::size_t count = 0;
        for (const auto& s : sessions_)
            if (!address || s.address == *address)
                count += s.scansWaiting;
        return count;
    }

    bool isPending(const Session& s) const { return s.open && s.terminal == 0; }

    std::size_t pendingCount(std::optional<uint32_t> address = std::nullopt,
                             bool silentOnly = false) const {
        return std::count_if(sessions_.begin(), sessions_.end(), [&](const Session& s) {
            return isPending(s) && (!address || s.address == *address) && (!silentOnly || s.silent);
        });
    }

    ConnectionId oldestPending(std::optional<uint32_t> address, bool silentOnly) const {
        for (const auto& s : sessions_)
            if (isPending(s) && (!address || s.address == *address) && (!silentOnly || s.silent))
                return s.id;
        return 0;
    }

    std::vector<uint32_t> mostCrowded() const {
        std::map<uint32_t, std::size_t> counts;
        for (const auto& s : sessions_)
            if (isPending(s))
                ++counts[s.address];
        std::size_t most = 0;
        for (const auto& [address, count] : counts)
            most = std::max(most, count);
        std::vector<uint32_t> addresses;
        for (const auto& [address, count] : counts)
            if (count == most)
                addresses.push_back(address);
        return addresses;
    }

    void checkPendingBounds() const {
        FUZZ_CHECK(pending_.size() == pendingCount());
        FUZZ_CHECK(pending_.size() <= kPendingLimits.all);
        FUZZ_CHECK(pending_.silentCount() == pendingCount(std::nullopt, true));
        FUZZ_CHECK(pending_.silentCount() <= kPendingLimits.silent);
        for (uint32_t address = 0; address < kAddresses; ++address) {
            FUZZ_CHECK(pending_.countFrom(address) == pendingCount(address));
            FUZZ_CHECK(pending_.silentCountFrom(address) == pendingCount(address, true));
            FUZZ_CHECK(pending_.silentCountFrom(address) <= kPendingLimits.silentPerAddress);
        }
    }

    TerminalTables tables_{kScanLimits};
    PendingConnections pending_{kPendingLimits};
    std::vector<Session> sessions_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Input input(data, size);
    Sessions sessions;
    while (!input.empty()) {
        const uint8_t operation = input.next();
        if (operation % 10 == 0) {
            sessions.connect(input.next() % kAddresses);
            continue;
        }
        if (operation % 10 == 8) {
            sessions.makeRoom();
            continue;
        }
        if (operation % 10 == 9) {
            if (input.next() % 2)
                sessions.takeScan();
            else
                sessions.takeReply();
            continue;
        }
        Session* session = sessions.pick(input.next());
        if (session == nullptr)
            continue;
        switch (operation % 10) {
        case 1:
            sessions.feed(*session, input.bytes(input.next() % 48));
            break;
        case 2:
            sessions.hello(*session, 1 + input.next() % 6);
            break;
        case 3:
        case 4:
            sessions.scan(*session);
            break;
        case 5:
            sessions.config(*session);
            break;
        case 6:
            sessions.markSilent(*session);
            break;
        case 7:
            sessions.close(*session);
            break;
        }
    }
    sessions.closeAll();
    return 0;
}
