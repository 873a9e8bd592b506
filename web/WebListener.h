#pragma once

#include "BoundedTcpServer.h"
#include "ListenAddress.h"
#include "RouteTable.h"

#include <QHttpServerResponder>
#include <QThreadPool>
#include <memory>
#include <optional>
#include <string>

namespace precivox {

struct WebListenerOptions {
    WebLimits limits;
};

// The HTTP/1.1 listener: Qt's HTTP server behind a BoundedTcpServer, answering from the
// routes registered here. Handlers run on the thread that owns the listener (its event
// loop), one request at a time; the work of a deferred answer runs on one worker thread,
// a few at most waiting for it (more are answered 503 with Retry-After: 1). Every answer carries
// X-Content-Type-Options: nosniff, and pages the Content-Security-Policy; a handler that raises
// HttpError answers
// {"error": message} with its status, any other exception 500 and a log line.
class WebListener {
public:
    explicit WebListener(WebListenerOptions options = {});
    ~WebListener();
    WebListener(const WebListener&) = delete;
    WebListener& operator=(const WebListener&) = delete;

    // See RouteTable::add. Methods: GET, POST, PUT, DELETE.
    void addRoute(QHttpServerRequest::Method method, std::string pattern, RouteHandler handler);

    // Listens on `address`, logging one line either way. Off loopback only with a console
    // password; a port in use or any other failure leaves no listener. Returns whether it
    // listens. Raises std::logic_error when it listens already.
    bool listen(const ListenAddress& address, bool passwordConfigured);
    // The port it listens on (the one chosen when asked for port 0).
    std::optional<uint16_t> port() const;

private:
    class Dispatcher;

    void defer(DeferredAnswer answer, QHttpServerResponder&& responder, QTcpSocket* socket,
               bool withBody);

    WebListenerOptions options_;
    RouteTable routes_;
    std::unique_ptr<Dispatcher> dispatcher_;
    BoundedTcpServer* tcpServer_ = nullptr; // the dispatcher's child once listening
    QThreadPool worker_;
    int deferred_ = 0; // waiting for the worker or on their way back
};

} // namespace precivox
