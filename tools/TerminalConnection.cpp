/*
 * Opens a blocking IPv4 TCP connection for a terminal within a time limit and reads whole
 * LF-terminated lines from it against a deadline. connectSocket resolves the host, optionally
 * binds a source address, connects non-blocking so the wait can be bounded, then switches back to
 * blocking. The constructor owns the resulting descriptor and the destructor closes it. readLine
 * keeps a queue of lines already cut by the LineSplitter, so one recv that brings several lines
 * serves several calls, and queued lines are still handed out after the connection has closed.
 */
#include "TerminalConnection.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace precivox {

namespace {

// The default argument reads errno at the call, so callers raise right after the failing call; a
// code passed in, such as ETIMEDOUT or SO_ERROR's value, replaces it.
[[noreturn]] void raiseSystemError(const std::string& what, int error = errno) {
    throw std::system_error(error, std::generic_category(), what);
}

// Waits for `events` on `socket`; false when the time ran out.
bool waitFor(int socket, short events, std::chrono::milliseconds timeout) {
    pollfd entry{socket, events, 0};
    // The deadline is fixed once, so a poll restarted after EINTR waits only for what is left, not
    // the full timeout again.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A deadline already passed gives a zero timeout: poll checks once and returns at once.
        const int ready = ::poll(&entry, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        if (errno != EINTR)
            raiseSystemError("poll");
    }
}

// Only the source address is set; the zero port in `local` lets the system pick the local port.
void bindTo(int socket, const std::string& from) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (::inet_pton(AF_INET, from.c_str(), &local.sin_addr) != 1)
        throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                from + " is not an IPv4 address");
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        raiseSystemError("bind to " + from);
}

// Resolves `host` (IPv4) and connects within `timeout`.
int connectSocket(const std::string& host, uint16_t port, std::chrono::milliseconds timeout,
                  const std::string& from) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // Resolution failures become host_unreachable with gai_strerror's text; only the first IPv4
    // result is used.
    if (const int error = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found))
        throw std::system_error(std::make_error_code(std::errc::host_unreachable),
                                host + ": " + ::gai_strerror(error));
    sockaddr_in address{};
    std::memcpy(&address, found->ai_addr, sizeof address);
    ::freeaddrinfo(found);

    // Non-blocking only so that connect can be bounded by poll below; SOCK_CLOEXEC keeps the
    // descriptor out of child processes.
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0)
        raiseSystemError("socket");
    try {
        if (!from.empty())
            bindTo(socket, from);
        // EINPROGRESS is the normal start of a non-blocking connect: writability marks that it
        // finished, and SO_ERROR then tells whether it succeeded or, for example, was refused.
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            if (errno != EINPROGRESS)
                raiseSystemError("connect");
            if (!waitFor(socket, POLLOUT, timeout))
                raiseSystemError("connect", ETIMEDOUT);
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0)
                raiseSystemError("connect", error);
        }
        ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) & ~O_NONBLOCK);
        // Lines are small and each waits for its answer: Nagle would hold them back.
        const int on = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    } catch (...) {
        ::close(socket);
        // The socket is closed on any failure before rethrowing, so a failed constructor leaves no
        // descriptor open.
        throw;
    }
    return socket;
}

} // namespace

TerminalConnection::TerminalConnection(const std::string& host, uint16_t port,
                                       std::chrono::milliseconds timeout, const std::string& from)
    : socket_(connectSocket(host, port, timeout, from)) {}

TerminalConnection::~TerminalConnection() {
    ::close(socket_);
}

// Loops because send may take only part of the bytes; MSG_NOSIGNAL makes a vanished peer an error
// raised as system_error rather than a SIGPIPE.
void TerminalConnection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            raiseSystemError("send");
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

TerminalConnection::Reading TerminalConnection::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Reads only while nothing is queued and the connection is still open.
    while (lines_.empty() && !closed_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The remaining time is recomputed each round, so bytes that do not complete a line never
        // extend the overall limit.
        if (!waitFor(socket_, POLLIN, std::max(left, std::chrono::milliseconds(0))))
            return {Status::TimedOut, {}};
        char buffer[4096];
        const auto received = ::recv(socket_, buffer, sizeof buffer, 0);
        // Only EINTR retries; any other recv error, like 0 for an orderly close, marks the
        // connection closed.
        if (received < 0 && errno == EINTR)
            continue;
        std::vector<std::string> lines;
        // A reset or a line too long to be the server's ends the connection as well.
        closed_ =
            received <= 0 || !splitter_.feed({buffer, static_cast<std::size_t>(received)}, lines);
        lines_.insert(lines_.end(), std::make_move_iterator(lines.begin()),
                      std::make_move_iterator(lines.end()));
    }
    // An empty queue here means closed_, since a timeout returned earlier; Closed is then returned
    // at once by every later call.
    if (lines_.empty())
        return {Status::Closed, {}};
    Reading reading{Status::Line, std::move(lines_.front())};
    lines_.pop_front();
    return reading;
}

} // namespace precivox
