#pragma once

#include "BoundedTcpServer.h"
#include "ListenAddress.h"
#include "RouteTable.h"
#include "TlsCredentials.h"

#include <QHttpServerResponder>
#include <QPointer>
#include <QThreadPool>
#include <QWebSocket>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace precivox {

struct WebListenerOptions {
    WebLimits limits;
    ListenerRules rules = {};
    // Off loopback only with a password and over TLS: a listener of the console's. One that
    // serves nothing an operator may do (the screens') speaks plain HTTP on any address and
    // needs no password.
    bool consoleOffLoopback = true;
};

// The certificate a listener off loopback serves, asked for when it starts there; raises
// what keeps it from being had (TlsFileError).
using TlsSource = std::function<TlsCredentials()>;

// The HTTP/1.1 listener: Qt's HTTP server behind a BoundedTcpServer, answering from the
// routes registered here. Handlers run on the thread that owns the listener (its event
// loop), one request at a time; the work of a deferred answer runs on the worker thread it
// names, a few at most waiting for each (more are answered 503 with Retry-After: 1), and its answer
// is written before the connection closes, whatever the client asked. Every answer carries
// X-Content-Type-Options: nosniff, and pages the Content-Security-Policy; a handler that
// raises HttpError answers {"error": message} with its status, any other exception 500 and a
// log line. Upgrades to a WebSocket, where its rules take them, are handed over as they come.
class WebListener {
public:
    explicit WebListener(WebListenerOptions options = {});
    ~WebListener();
    WebListener(const WebListener&) = delete;
    WebListener& operator=(const WebListener&) = delete;

    // See RouteTable::add. Methods: GET, POST, PUT, DELETE.
    void addRoute(QHttpServerRequest::Method method, std::string pattern, RouteHandler handler);
    // The WebSockets opened on the rules' webSocketPath are handed to `adopt` as they come,
    // on the listener's thread. They must be gone before the listener is.
    void acceptWebSockets(std::function<void(std::unique_ptr<QWebSocket>)> adopt);

    // Listens on `address`, logging one line either way. A console's listener off loopback
    // only with a console password, and over TLS 1.2 or newer only, with what `tls` gives (a
    // plain HTTP request is redirected to https); what it raises is logged and leaves no
    // listener, as do a port in use and any other failure. Returns whether it listens. Raises
    // std::logic_error when it listens already, or for a console off loopback without `tls`.
    bool listen(const ListenAddress& address, bool passwordConfigured, const TlsSource& tls = {});
    // The port it listens on (the one chosen when asked for port 0).
    std::optional<uint16_t> port() const;

private:
    class Dispatcher;

    // A deferred answer's request, while its work is done.
    struct Waiting {
        QHttpServerResponder responder; // writes straight to the socket, which may close
        QPointer<QTcpSocket> socket;
        bool withBody;
        std::function<void()> dropped;
        std::unique_ptr<AnswerHold> hold;
        DeferredWorker worker;
    };
    // A later answer's request, while it waits on the listener's thread.
    struct Later {
        QHttpServerResponder responder;
        QPointer<QTcpSocket> socket;
        bool withBody;
        std::unique_ptr<AnswerHold> hold;
    };
    struct Worker {
        QThreadPool thread;
        std::size_t waiting = 0; // its deferred answers not yet written
    };
    using Finish = std::optional<std::function<WebResponse()>>;

    void defer(DeferredAnswer answer, QHttpServerResponder&& responder, QTcpSocket* socket,
               bool withBody);
    void answerLater(const LaterAnswer& answer, QHttpServerResponder&& responder,
                     QTcpSocket* socket, bool withBody);
    void giveLater(uint64_t id, const WebResponse& response);
    // Back on the listener's thread; nothing when the work raised.
    void answerDeferred(uint64_t id, const Finish& finish);

    WebListenerOptions options_;
    RouteTable routes_;
    std::unique_ptr<Dispatcher> dispatcher_;
    BoundedTcpServer* tcpServer_ = nullptr; // the dispatcher's child once listening
    std::array<Worker, 2> workers_;         // by DeferredWorker
    // Waiting for the worker or on their way back, by the number of their deferral; gone
    // before the dispatcher, so that their holds end while the connections still exist.
    std::map<uint64_t, Waiting> deferred_;
    uint64_t deferrals_ = 0;
    // Answers given later on the listener's thread, by the same numbers.
    std::map<uint64_t, Later> later_;
    std::function<void(std::unique_ptr<QWebSocket>)> adoptWebSocket_;
};

} // namespace precivox
