/*
 * Drives the measured run on one thread. OfferedRun first connects every terminal over loopback
 * and waits for each WELCOME. It then loops, taking due scans from ScanSchedule, sending them and
 * reading answers through one epoll set until the duration ends, and finally waits up to one
 * deadline for the answers still out. Each terminal keeps a deque of its waiting scans, and each
 * answer is matched to the oldest of them. Per-address and total counters mirror the program's
 * bounds, so a scan the program would drop is counted as held back and never sent. The SpanHooks
 * run right after registration and right after the span, bracketing the CPU samples.
 */
#include "OfferedScans.h"

#include "ScanSchedule.h"
#include "TerminalConnection.h"
#include "TerminalTables.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <deque>
#include <memory>
#include <stdexcept>
#include <sys/epoll.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace precivox::answertime {

namespace {

// The error text in awaitWelcome states 10 s, so it has to follow kWelcomePatience.
constexpr auto kConnectPatience = std::chrono::seconds(10);
constexpr auto kWelcomePatience = std::chrono::seconds(10);

double millisBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Groups terminals, numbered from 0, into runs of perAddress. With perAddress 3, terminals 0 to 2
// get index 0 and 3 to 5 get index 1. A perAddress of 0 puts every terminal at index 0.
int addressIndex(int terminal, int perAddress) {
    return perAddress == 0 ? 0 : terminal / perAddress;
}

// 127.0.0.2 on, `perAddress` terminals each; or all from 127.0.0.1.
std::string sourceAddress(int terminal, int perAddress) {
    const uint32_t host =
        perAddress == 0
            ? INADDR_LOOPBACK
            : INADDR_LOOPBACK + 1 + static_cast<uint32_t>(addressIndex(terminal, perAddress));
    // inet_ntop wants the address in network byte order.
    in_addr address{htonl(host)};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// Owns one epoll descriptor and closes it on destruction. Copying is deleted so that the
// descriptor is closed exactly once. Each entry carries the caller's index instead of the socket.
class Epoll {
public:
    Epoll() : descriptor_(::epoll_create1(EPOLL_CLOEXEC)) {
        if (descriptor_ < 0)
            throw std::system_error(errno, std::generic_category(), "epoll_create1");
    }
    ~Epoll() { ::close(descriptor_); }
    Epoll(const Epoll&) = delete;
    Epoll& operator=(const Epoll&) = delete;

    // Level-triggered EPOLLIN, so a socket that still holds unread data is reported again on the
    // next wait.
    void watch(int socket, std::size_t index) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = index;
        if (::epoll_ctl(descriptor_, EPOLL_CTL_ADD, socket, &event) != 0)
            throw std::system_error(errno, std::generic_category(), "epoll_ctl");
    }
    void forget(int socket) { ::epoll_ctl(descriptor_, EPOLL_CTL_DEL, socket, nullptr); }

    // The indexes of the sockets ready to read, waiting until `until` at most.
    template <typename Ready> void waitUntil(Clock::time_point until, Ready ready) {
        // A time already passed becomes a zero timeout, which polls and returns at once. The
        // remaining time is split into whole seconds and the rest, which fills tv_nsec as
        // nanoseconds when steady_clock ticks in nanoseconds.
        const auto left = std::max(until - Clock::now(), Clock::duration::zero());
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        const timespec timeout{static_cast<time_t>(seconds.count()),
                               static_cast<long>((left - seconds).count())};
        const int count = ::epoll_pwait2(descriptor_, events_.data(),
                                         static_cast<int>(events_.size()), &timeout, nullptr);
        // On EINTR, count stays -1, so the loop calls ready for none and the caller's loop simply
        // waits again.
        if (count < 0 && errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "epoll_pwait2");
        // At most 256 events come back per wait; other ready sockets are reported by the next
        // wait.
        for (int i = 0; i < count; ++i)
            ready(static_cast<std::size_t>(events_[static_cast<std::size_t>(i)].data.u64));
    }

private:
    int descriptor_;
    std::array<epoll_event, 256> events_{};
};

// A sent scan still awaiting its answer. The send time is kept for the answer time, and the
// barcode for checking the answer against earlier ones.
struct WaitingScan {
    Clock::time_point sent;
    std::size_t barcode;
};

// number is the 1-based one used in HELLO and WELCOME; address indexes waitingAtAddress_.
struct Terminal {
    Terminal(std::unique_ptr<TerminalConnection> opened, int32_t terminalNumber, int source)
        : connection(std::move(opened)), number(terminalNumber), address(source) {}

    std::unique_ptr<TerminalConnection> connection;
    int32_t number;
    int address; // index of its source address
    // Advances only for scans actually sent, so a held-back scan does not skip a barcode in the
    // rotation.
    std::size_t scansMade = 0;
    std::deque<WaitingScan> waiting; // oldest first, as the program answers them
    // Set once a send fails or the program closes the connection. Every later due scan of this
    // terminal then counts as unanswered.
    bool closed = false;
};

class OfferedRun {
public:
    // answerOf_ starts with one empty slot per barcode, empty meaning no answer yet.
    explicit OfferedRun(const AnswerTimeOptions& options)
        : options_(options), answerOf_(options.barcodes.size()) {}

    ScanOutcome run(const SpanHooks& hooks) {
        const auto began = Clock::now();
        connectAll();
        if (hooks.started)
            hooks.started();
        const auto spanStart = Clock::now();
        // connectSeconds covers connecting and welcoming every terminal, plus the time the started
        // hook took.
        outcome_.connectSeconds = millisBetween(began, spanStart) / 1000;
        const auto spanEnd = spanStart + options_.duration;
        ScanSchedule schedule(options_, spanStart);
        std::vector<ScanSchedule::Due> due;
        // Each pass sends what has fallen due, then serves answers until the next due moment or
        // the span's end, whichever is sooner. now is refreshed only after that wait.
        for (auto now = spanStart; now < spanEnd; now = Clock::now()) {
            due.clear();
            schedule.takeDue(now, due);
            for (const auto& scan : due)
                sendScan(scan);
            serveUntil(std::min(schedule.nextDue(), spanEnd));
        }
        outcome_.spanSeconds = millisBetween(spanStart, Clock::now()) / 1000;
        if (hooks.ended)
            hooks.ended();

        // After the span no scan is sent. The wait for waiting scans lasts at most one deadline
        // and stops early once none is left; any scan still waiting then counts as unanswered.
        const auto patience = Clock::now() + options_.deadline;
        while (waitingInAll_ > 0 && Clock::now() < patience)
            serveUntil(patience);
        outcome_.unanswered += waitingInAll_;
        return outcome_;
    }

private:
    // Every connection is opened and its HELLO sent before any WELCOME is awaited, so the
    // registrations overlap. The sockets join epoll only afterwards, once readLine has consumed
    // the registration lines.
    void connectAll() {
        const int perAddress = options_.terminalsPerAddress;
        terminals_.reserve(static_cast<std::size_t>(options_.terminals));
        for (int i = 0; i < options_.terminals; ++i) {
            const std::string from = sourceAddress(i, perAddress);
            Terminal terminal(std::make_unique<TerminalConnection>("127.0.0.1", options_.port,
                                                                   kConnectPatience, from),
                              1 + i, addressIndex(i, perAddress));
            terminal.connection->send("HELLO " + std::to_string(terminal.number) + '\n');
            terminals_.push_back(std::move(terminal));
        }
        for (auto& terminal : terminals_)
            awaitWelcome(terminal);
        // The last terminal has the highest address index, because indexes never decrease with i.
        // Parsing requires at least one terminal, so back() exists.
        outcome_.addresses = terminals_.back().address + 1;
        waitingAtAddress_.assign(static_cast<std::size_t>(outcome_.addresses), 0);
        for (std::size_t i = 0; i < terminals_.size(); ++i)
            epoll_.watch(terminals_[i].connection->descriptor(), i);
    }

    // ALIVE lines are skipped. Any other line, a timeout or a closed connection aborts the run
    // with std::runtime_error.
    void awaitWelcome(Terminal& terminal) {
        const std::string welcome = "WELCOME " + std::to_string(terminal.number);
        for (;;) {
            auto reading = terminal.connection->readLine(kWelcomePatience);
            if (reading.status != TerminalConnection::Status::Line)
                throw std::runtime_error("terminal " + std::to_string(terminal.number) +
                                         " was not welcomed within 10 s");
            if (reading.line == welcome)
                return;
            if (reading.line != "ALIVE")
                throw std::runtime_error("terminal " + std::to_string(terminal.number) +
                                         " refused: " + reading.line);
        }
    }

    void sendScan(const ScanSchedule::Due& due) {
        // Every due scan counts as offered, whether it is sent, held back or lost to a closed
        // terminal.
        ++outcome_.offered;
        Terminal& terminal = terminals_[static_cast<std::size_t>(due.terminal)];
        if (terminal.closed) {
            ++outcome_.unanswered;
            return;
        }
        if (!fitsTheQueue(terminal))
            return;
        // The rotation is offset by terminal so that terminals start at different barcodes. For
        // example, with 5 barcodes, terminal 2's third scan (scansMade 2) takes barcode (2 + 2) %
        // 5 = 4.
        const std::size_t barcode =
            (static_cast<std::size_t>(due.terminal) + terminal.scansMade++) %
            options_.barcodes.size();
        const auto sent = Clock::now();
        // The lag from the due moment to the send, which shows whether the generator itself kept
        // up.
        outcome_.largestLagMs = std::max(outcome_.largestLagMs, millisBetween(due.at, sent));
        // A failed send counts this scan as unanswered, and close then counts the scans already
        // waiting on the terminal.
        try {
            terminal.connection->send("SCAN " + options_.barcodes[barcode] + '\n');
        } catch (const std::system_error&) {
            ++outcome_.unanswered;
            close(terminal);
            return;
        }
        // The counters rise only after a successful send, so they always equal the sum of the
        // deques' sizes.
        terminal.waiting.push_back({sent, barcode});
        ++waitingAtAddress_[static_cast<std::size_t>(terminal.address)];
        ++waitingInAll_;
    }

    // The program's own bounds, checked in its order. A scan counts here until its answer
    // arrives, a little longer than in the program, which lets it go once taken.
    bool fitsTheQueue(const Terminal& terminal) {
        // The checks stop at the first bound reached, so each held-back scan counts under exactly
        // one cause.
        if (terminal.waiting.size() >= limits_.perTerminal) {
            ++outcome_.heldBackByTerminal;
            return false;
        }
        if (waitingAtAddress_[static_cast<std::size_t>(terminal.address)] >= limits_.perAddress) {
            ++outcome_.heldBackByAddress;
            return false;
        }
        if (waitingInAll_ >= limits_.total) {
            ++outcome_.heldBackByQueue;
            return false;
        }
        return true;
    }

    void serveUntil(Clock::time_point until) {
        // The index is safe to use because terminals_ is never resized after the sockets are
        // watched.
        epoll_.waitUntil(until, [this](std::size_t index) { receive(terminals_[index]); });
    }

    void receive(Terminal& terminal) {
        for (;;) {
            // A zero timeout takes only what has already arrived. The loop drains every complete
            // line before returning to epoll.
            auto reading = terminal.connection->readLine(std::chrono::milliseconds(0));
            if (reading.status == TerminalConnection::Status::TimedOut)
                return;
            if (reading.status == TerminalConnection::Status::Closed) {
                ++outcome_.closedByProgram;
                close(terminal);
                return;
            }
            handleLine(terminal, reading.line, Clock::now());
        }
    }

    void handleLine(Terminal& terminal, const std::string& line, Clock::time_point at) {
        // Any other line, such as ALIVE, is ignored.
        if (line.starts_with("PRICE ") || line == "NOTFOUND") {
            takeAnswer(terminal, line, at);
        } else if (line.starts_with("ERROR")) {
            // The post-increment makes only the first ERROR line's text be kept.
            if (outcome_.errorLines++ == 0)
                outcome_.firstErrorLine = line;
        }
    }

    void takeAnswer(Terminal& terminal, const std::string& line, Clock::time_point at) {
        // An answer arriving while no scan of this terminal waits counts as stray and is not
        // timed.
        if (terminal.waiting.empty()) {
            ++outcome_.strayAnswers;
            return;
        }
        // The scan is copied because forgetOldest pops it from the deque.
        const WaitingScan scan = terminal.waiting.front();
        forgetOldest(terminal);
        const double ms = millisBetween(scan.sent, at);
        // An answer arriving exactly at the deadline still counts as in time.
        if (ms <= static_cast<double>(options_.deadline.count()))
            outcome_.answerMs.push_back(ms);
        else
            ++outcome_.late;
        // The first answer a barcode gets, from any terminal, becomes its reference, and later
        // answers that differ are counted. Answer lines start with PRICE or are NOTFOUND, so none
        // is empty and none can be mistaken for a missing reference.
        std::string& expected = answerOf_[scan.barcode];
        if (expected.empty())
            expected = line;
        else if (line != expected)
            ++outcome_.unlikeAnswers;
    }

    // Keeps the per-address and total counters in step with the deque.
    void forgetOldest(Terminal& terminal) {
        terminal.waiting.pop_front();
        --waitingAtAddress_[static_cast<std::size_t>(terminal.address)];
        --waitingInAll_;
    }

    // Its scans go unanswered: the program drops those of a connection that has gone.
    void close(Terminal& terminal) {
        // Counted before the deque is emptied.
        outcome_.unanswered += terminal.waiting.size();
        while (!terminal.waiting.empty())
            forgetOldest(terminal);
        // The terminal leaves epoll, so its descriptor is not reported again; the connection
        // object stays with the terminal.
        epoll_.forget(terminal.connection->descriptor());
        terminal.closed = true;
    }

    const AnswerTimeOptions& options_;
    // Built from ScanLimits' defaults.
    const ScanLimits limits_{};
    Epoll epoll_;
    std::vector<Terminal> terminals_; // the epoll entries hold indexes into it
    std::vector<std::size_t> waitingAtAddress_;
    // The sum of every terminal's waiting deque, compared with limits_.total.
    std::size_t waitingInAll_ = 0;
    std::vector<std::string> answerOf_; // by barcode: the first answer it got
    ScanOutcome outcome_;
};

} // namespace

// Each call builds a fresh OfferedRun, so its counters and its epoll set start empty.
ScanOutcome runOfferedScans(const AnswerTimeOptions& options, const SpanHooks& hooks) {
    return OfferedRun(options).run(hooks);
}

} // namespace precivox::answertime
