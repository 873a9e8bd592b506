#pragma once

#include "HostRule.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace precivox {

struct RequestLimits {
    std::size_t head = 8 * 1024;  // request line and headers, with their line ends
    std::size_t body = 64 * 1024; // Content-Length
    // Qt's header parser keeps the first 100 fields and silently drops the rest, with them
    // a Content-Length that comes later: the guard would frame the request otherwise.
    std::size_t headerFields = 100;
};

// What to do with the bytes the guard was shown.
struct GuardVerdict {
    enum class Action {
        pass,   // let the HTTP server read them
        refuse, // answer `status` with `reason`, then close; the server must not read them
        close,  // close without an answer; the server must not read them
    };
    Action action = Action::pass;
    int status = 0;
    std::string reason;
    bool requestCompleted = false;   // pass: the bytes end a request
    bool closeAfterResponse = false; // pass: ...that asked for the connection to close
    // pass: the client waits for "100 Continue" before it sends the body. Qt's server of
    // Debian 12 (6.4) never sends it, and clients would wait for their own time-out.
    bool continueExpected = false;
    // pass: the request upgrades the connection to a WebSocket, which is not HTTP from then
    // on: nothing more is to be shown to the guard.
    bool upgraded = false;
};

// Looks at what one connection sends before Qt's HTTP server reads it, and lets through
// only requests within the limits that it frames exactly as that server does: a request
// line "METHOD /target HTTP/1.x", header lines, CRLF line ends, a body of Content-Length
// bytes. Everything else is refused with the matching 4xx: a request line or head over the
// limit or more than 100 header fields (414, 431), a body over it (413, before it is sent),
// Transfer-Encoding (411), anything malformed, a connection upgrade or a second Host or Origin
// (400), a request the HostRule refuses (403). Bytes after a whole request, before it was
// answered (pipelining), close the connection. Only a GET of `webSocketPath`, when given,
// may upgrade the connection, to a WebSocket, with the HostRule's check of its Origin.
class RequestGuard {
public:
    explicit RequestGuard(RequestLimits limits = {}, HostRule hostRule = {},
                          std::string webSocketPath = {})
        : limits_(limits), hostRule_(hostRule), webSocketPath_(std::move(webSocketPath)) {}

    // The next bytes of the connection, in order. After a verdict other than pass the
    // connection is done and nothing more may be shown.
    GuardVerdict inspect(std::string_view bytes);

private:
    enum class State { requestLine, headerLine, lineFeed, body };

    using Refusal = std::optional<GuardVerdict>;

    GuardVerdict refuse(int status, std::string reason);
    // The line in line_ is whole (its CRLF left out).
    Refusal endLine();
    Refusal readRequestLine();
    Refusal readHeaderLine();
    Refusal endHead();
    void startRequest();
    bool closeAfterResponse() const;

    bool upgradeServed() const;

    RequestLimits limits_;
    HostRule hostRule_;
    std::string webSocketPath_;
    State state_ = State::requestLine;
    bool inRequestLine_ = true;
    bool requestEnded_ = false;
    std::string line_;
    std::size_t headSize_ = 0;
    std::size_t headerFields_ = 0;
    std::size_t bodyLeft_ = 0;
    std::string method_;
    std::string path_; // the target without its query
    bool http10_ = false;
    std::string upgrade_; // lower case
    bool upgraded_ = false;
    std::optional<std::string> host_;
    std::optional<std::string> origin_;
    bool contentLengthSeen_ = false;
    std::size_t contentLength_ = 0;
    bool transferEncoding_ = false;
    bool expectContinue_ = false;
    bool continueExpected_ = false; // not yet told to the caller
    std::string connectionTokens_;  // lower case, comma-separated as received
};

} // namespace precivox
