#pragma once

#include "WebRequest.h"
#include "WebResponse.h"

#include <QHttpServerRequest>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace precivox {

// Which of the listener's workers does a deferred answer's work: each is a thread of its own
// with its own few answers waiting, so that long reads never keep a password check waiting.
enum class DeferredWorker { checks, reads };

// An answer that takes long to work out (a password to check, the history to read): `work`
// runs on one of the listener's worker threads, never on its own, and returns what gives the
// answer back on the listener's thread, which runs even when the client has gone meanwhile.
// When the work does not run (the worker has no room for it) or raises, `dropped` runs there
// instead.
struct DeferredAnswer {
    std::function<std::function<WebResponse()>()> work;
    std::function<void()> dropped;
    DeferredWorker worker = DeferredWorker::checks;
};

// How an answer given later on the listener's own thread reaches its client.
struct LaterReply {
    // Writes the answer; call it once. Nothing is written once the client has gone.
    std::function<void(const WebResponse&)> give;
    // Whether the client still waits for it.
    std::function<bool()> wanted;
};

// An answer that waits for something of the listener's own thread (a price asked of the
// pricing thread): `start` keeps the reply and gives it when it can. Meanwhile the
// connection waits, its idle time-out held, whatever the client asked.
struct LaterAnswer {
    std::function<void(LaterReply)> start;
};

using RouteAnswer = std::variant<WebResponse, DeferredAnswer, LaterAnswer>;
using RouteHandler = std::function<RouteAnswer(const WebRequest&)>;

// The routes by method and path pattern: "/api/terminals/{n}/config" has a literal segment
// wherever no braces are, and {n} stands for any one non-empty segment. The first route
// registered that matches wins.
class RouteTable {
public:
    // Raises std::invalid_argument for a pattern that does not start with "/" or a route
    // registered twice.
    void add(QHttpServerRequest::Method method, std::string pattern, RouteHandler handler);

    struct Match {
        const RouteHandler* handler = nullptr; // none: no route for this method and path
        PathCaptures captures;
        std::vector<QHttpServerRequest::Method> allowed; // no handler: methods the path has
    };
    // `path` percent-encoded, as it stood in the request line, without the query.
    Match match(QHttpServerRequest::Method method, std::string_view path) const;

private:
    struct Route {
        QHttpServerRequest::Method method;
        std::string pattern;
        std::vector<std::string> segments;
        RouteHandler handler;
    };

    static std::vector<std::string> split(std::string_view path);
    static bool matches(const Route& route, const std::vector<std::string>& segments,
                        PathCaptures& captures);

    std::vector<Route> routes_;
};

} // namespace precivox
