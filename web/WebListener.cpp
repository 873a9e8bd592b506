/*
 * Serves HTTP through a QAbstractHttpServer subclass, the Dispatcher, which looks each request up
 * in the RouteTable and then writes the answer at once, defers it to a worker thread pool, or
 * parks it until a LaterReply is given. Deferred and later answers wait in maps keyed by one
 * shared counter, each entry holding the responder, a guarded socket pointer and an AnswerHold.
 * Worker results come back to the listener's thread through queued calls on the dispatcher.
 * `listen` decides between plain HTTP and TLS from the address and options, and only then creates
 * and binds the TCP server.
 */
#include "WebListener.h"

#include "Log.h"
#include "WebListenRules.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>
#include <ostream>
#include <stdexcept>

namespace precivox {

namespace {

// Sent only with responses that are pages: loads are limited to the same origin, and no site may
// frame the pages.
constexpr const char* kContentSecurityPolicy = "default-src 'self'; frame-ancestors 'none'";

// Used for the Allow header and for log lines; any method other than these four shows as OTHER.
const char* methodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    default:
        return "OTHER";
    }
}

// Several matching routes may share a method, so names already present are skipped: {GET, PUT,
// GET} gives "GET, PUT".
QByteArray allowHeader(const std::vector<QHttpServerRequest::Method>& methods) {
    QByteArray allow;
    for (auto method : methods) {
        if (!allow.contains(methodName(method)))
            allow += (allow.isEmpty() ? "" : ", ") + QByteArray(methodName(method));
    }
    return allow;
}

// Content-Length is always the full body's size, so a HEAD answer states the length of the body it
// leaves out. The response's own headers follow the fixed ones.
void write(QHttpServerResponder&& responder, const WebResponse& response, bool withBody) {
    responder.writeStatusLine(response.status());
    if (!response.contentType().isEmpty())
        responder.writeHeader("Content-Type", response.contentType());
    responder.writeHeader("Content-Length", QByteArray::number(response.body().size()));
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    if (response.isPage())
        responder.writeHeader("Content-Security-Policy", kContentSecurityPolicy);
    for (const auto& [name, value] : response.headers())
        responder.writeHeader(name, value);
    responder.writeBody(withBody ? response.body() : QByteArray());
}

// What `handler` answers; what it raises becomes the answer it stands for, and what it was
// not meant to raise a log line beginning with `what`.
template <typename Handler>
auto answered(const std::string& what, Handler handler) -> decltype(handler()) {
    // Returns whatever the handler returns, so the same wrapper serves route handlers (a
    // RouteAnswer) and deferred finishes (a WebResponse). An HttpError keeps its status, message
    // and headers; anything else becomes a 500.
    try {
        return handler();
    } catch (const HttpError& error) {
        auto response = WebResponse::error(error.status(), QString::fromStdString(error.what()));
        for (const auto& [name, value] : error.headers())
            response.header(name, value);
        return response;
    } catch (const std::exception& error) {
        logError(lcWeb, what + " failed: " + error.what());
    } catch (...) {
        logError(lcWeb, what + " failed");
    }
    return WebResponse::error(HttpStatus::InternalServerError, "internal error");
}

// Deferred answers waiting for each worker, or on their way back, at most: a login's check
// takes a fraction of a second, a question to the history up to half a second.
constexpr std::size_t kMostDeferred[] = {4, 8};

// Raises what keeps TLS from being served.
QSslConfiguration tlsConfiguration(const TlsSource& tls) {
    // Checked before `tls` is called, so a missing backend is reported without loading any
    // credentials.
    if (!QSslSocket::supportsSsl())
        throw Error("Qt has no TLS backend here (its OpenSSL plugin comes with libqt6network6, "
                    "and needs libssl3)");
    // Whatever `tls` raises propagates to `listen`, which logs it and does not start.
    const TlsCredentials credentials = tls();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    // Clients are not asked for certificates; access rests on the console password instead.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setLocalCertificateChain(credentials.chain);
    configuration.setPrivateKey(credentials.key);
    return configuration;
}

} // namespace

// Qt's server, handing every whole request to the routes.
class WebListener::Dispatcher : public QAbstractHttpServer {
public:
    explicit Dispatcher(WebListener& listener) : listener_(listener) {}

protected:
    // Returning false declines the request; for an upgrade this happens when no taker was set
    // through acceptWebSockets or when the path differs from the rules' path.
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        // Qt's server asks before it hands an upgrade to its WebSocket server, which the
        // guard let through only on the rules' path.
        if (!request.value("upgrade").isEmpty())
            return listener_.adoptWebSocket_ &&
                   request.url().path() ==
                       QString::fromStdString(listener_.options_.rules.webSocketPath);
        // HEAD is routed under its own method, and whatever it is answered goes out without a
        // body.
        const bool head = request.method() == QHttpServerRequest::Method::Head;
        auto answered = answer(request);
        if (auto* deferred = std::get_if<DeferredAnswer>(&answered))
            listener_.defer(std::move(*deferred), makeResponder(request, socket), socket, !head);
        else if (auto* later = std::get_if<LaterAnswer>(&answered))
            listener_.answerLater(*later, makeResponder(request, socket), socket, !head);
        else
            write(makeResponder(request, socket), std::get<WebResponse>(answered), !head);
        // The request counts as taken even when its answer is still to come.
        return true;
    }

    // Reached only through a false return from handleRequest, which here means a declined upgrade.
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
        write(makeResponder(request, socket),
              WebResponse::error(HttpStatus::NotFound, "no such path"), true);
    }

private:
    RouteAnswer answer(const QHttpServerRequest& request) const {
        // Kept fully encoded, the form RouteTable::match expects.
        const std::string path = request.url().path(QUrl::FullyEncoded).toStdString();
        auto match = listener_.routes_.match(request.method(), path);
        if (!match.handler) {
            // No route has this path under any method: 404; otherwise 405, with the methods it has
            // in Allow.
            if (match.allowed.empty())
                return WebResponse::error(HttpStatus::NotFound, "no such path");
            return WebResponse::error(HttpStatus::MethodNotAllowed, "method not allowed here")
                .header("Allow", allowHeader(match.allowed));
        }
        // Prefixes any log line from this handler, e.g. "<name>: GET /api/x".
        const std::string what =
            listener_.options_.rules.name + ": " + methodName(request.method()) + " " + path;
        // `match` lives until the handler returns, so capturing it by reference is sound; its
        // captures move into the request.
        return answered(
            what, [&] { return (*match.handler)(WebRequest(request, std::move(match.captures))); });
    }

    WebListener& listener_;
};

WebListener::WebListener(WebListenerOptions options)
    : options_(std::move(options)), dispatcher_(std::make_unique<Dispatcher>(*this)) {
    // One thread per pool, so each worker's tasks run one after another and a slow read never
    // delays a password check on the other pool.
    for (auto& worker : workers_)
        worker.thread.setMaxThreadCount(1);
}

// The workers are done before the dispatcher goes: what they still post back is dropped
// with it.
WebListener::~WebListener() {
    // Blocks until all queued and running work has finished; results posted back after this are
    // discarded when the dispatcher is destroyed.
    for (auto& worker : workers_)
        worker.thread.waitForDone();
}

void WebListener::defer(DeferredAnswer answer, QHttpServerResponder&& responder, QTcpSocket* socket,
                        bool withBody) {
    // The enum's value indexes both the workers and kMostDeferred: checks 4, reads 8.
    const auto index = static_cast<std::size_t>(answer.worker);
    Worker& worker = workers_.at(index);
    // The count covers work still queued, running, or posted back and not yet written. Example:
    // with four checks outstanding, a fifth is dropped and answered 503 at once.
    if (worker.waiting >= kMostDeferred[index]) {
        if (answer.dropped)
            answer.dropped();
        write(std::move(responder),
              WebResponse::error(HttpStatus::ServiceUnavailable, "busy, try again")
                  .header("Retry-After", "1"),
              withBody);
        return;
    }
    // Pre-increment, so numbering starts at 1; `later_` draws from the same counter.
    const uint64_t id = ++deferrals_;
    // The entry owns the responder and the hold until answerDeferred extracts it.
    deferred_.emplace(id, Waiting{std::move(responder), socket, withBody, std::move(answer.dropped),
                                  std::make_unique<AnswerHold>(*socket), answer.worker});
    ++worker.waiting;
    // Nothing of the listener's thread goes with the work: it runs beside it.
    worker.thread.start([this, id, work = std::move(answer.work)] {
        // Stays empty if `work` raises, which answerDeferred treats as a failure.
        Finish finish;
        try {
            finish = work();
        } catch (...) {
        }
        // Queued onto the dispatcher, so answerDeferred runs on the listener's thread and touches
        // `deferred_` only there.
        QMetaObject::invokeMethod(
            dispatcher_.get(),
            [this, id, finish = std::move(finish)] { answerDeferred(id, finish); },
            Qt::QueuedConnection);
    });
}

void WebListener::answerDeferred(uint64_t id, const Finish& finish) {
    auto node = deferred_.extract(id);
    Waiting& waiting = node.mapped();
    // Frees the worker's slot only now, once the answer is about to be written.
    --workers_.at(static_cast<std::size_t>(waiting.worker)).waiting;
    WebResponse response = WebResponse::error(HttpStatus::InternalServerError, "internal error");
    if (finish) {
        // The finish runs on the listener's thread, wrapped so that an HttpError becomes its own
        // answer.
        response = answered(options_.rules.name + ": deferred answer", *finish);
    } else {
        logError(lcWeb, options_.rules.name + ": a deferred answer's work failed");
        if (waiting.dropped)
            waiting.dropped();
    }
    // A deleted socket leaves the QPointer null; a closed one fails isOpen. In either case nothing
    // is written, though the slot and entry are still released.
    if (waiting.socket && waiting.socket->isOpen())
        write(std::move(waiting.responder), response, waiting.withBody);
    // The hold goes with the node, after the answer is written: a close asked for follows it.
}

void WebListener::answerLater(const LaterAnswer& answer, QHttpServerResponder&& responder,
                              QTcpSocket* socket, bool withBody) {
    // Later answers have no limit on how many may wait.
    const uint64_t id = ++deferrals_;
    later_.emplace(
        id, Later{std::move(responder), socket, withBody, std::make_unique<AnswerHold>(*socket)});
    const QPointer<Dispatcher> dispatcher = dispatcher_.get();
    answer.start(LaterReply{[this, dispatcher, id](const WebResponse& response) {
                                // Once the dispatcher is gone, `give` does nothing and `wanted`
                                // reports false without touching `later_`.
                                if (dispatcher)
                                    giveLater(id, response);
                            },
                            [this, dispatcher, id] {
                                if (!dispatcher)
                                    return false;
                                const auto found = later_.find(id);
                                // True only while the entry has not yet been given and its socket
                                // is still open.
                                return found != later_.end() && found->second.socket &&
                                       found->second.socket->isOpen();
                            }});
}

void WebListener::giveLater(uint64_t id, const WebResponse& response) {
    // A second give finds the entry already extracted and returns, so at most one answer is
    // written.
    auto node = later_.extract(id);
    if (node.empty())
        return;
    Later& waiting = node.mapped();
    if (waiting.socket && waiting.socket->isOpen())
        write(std::move(waiting.responder), response, waiting.withBody);
}

void WebListener::acceptWebSockets(std::function<void(std::unique_ptr<QWebSocket>)> adopt) {
    adoptWebSocket_ = std::move(adopt);
    QObject::connect(dispatcher_.get(), &QAbstractHttpServer::newWebSocketConnection,
                     dispatcher_.get(), [this] {
                         // Drains every pending connection, since one signal may stand for
                         // several.
                         while (auto socket = dispatcher_->nextPendingWebSocketConnection())
                             adoptWebSocket_(std::move(socket));
                     });
}

void WebListener::addRoute(QHttpServerRequest::Method method, std::string pattern,
                           RouteHandler handler) {
    routes_.add(method, std::move(pattern), std::move(handler));
}

bool WebListener::listen(const ListenAddress& address, bool passwordConfigured,
                         const TlsSource& tls) {
    // tcpServer_ is set only after a successful listen, so a failed attempt may be retried.
    if (tcpServer_)
        throw std::logic_error("the web listener listens already");
    const bool overTls = options_.consoleOffLoopback && !isLoopback(address);
    if (overTls && !tls)
        throw std::logic_error("off loopback the web listener needs a certificate");
    const std::string where = formatListenAddress(address);
    const std::string& name = options_.rules.name;
    if (overTls && !passwordConfigured) {
        logWarning(lcWeb, name + " not started: a password is required to listen on " + where);
        return false;
    }
    std::optional<QSslConfiguration> tlsConfigured;
    if (overTls) {
        try {
            // A TLS failure, from the backend or from `tls`, is only logged; `listen` returns
            // false.
            tlsConfigured = tlsConfiguration(tls);
        } catch (const std::exception& error) {
            logError(lcWeb, name + " not started: " + error.what());
            return false;
        }
    }
    auto tcpServer = std::make_unique<BoundedTcpServer>(
        options_.limits, options_.rules, [](const std::string& line) { logWarning(lcWeb, line); },
        std::move(tlsConfigured));
    const QHostAddress host(QString::fromStdString(where.substr(0, where.rfind(':'))));
    // On failure the unique_ptr frees the server, and the listener remains unbound.
    if (!tcpServer->listen(host, address.port)) {
        logError(lcWeb, name + " not started: cannot listen on " + where + ": " +
                            tcpServer->errorString().toStdString());
        return false;
    }
    // The raw pointer is kept from here on; the unique_ptr no longer frees the server.
    tcpServer_ = tcpServer.release();
    dispatcher_->bind(tcpServer_);
    logInfo(lcWeb, name + " listening on " +
                       formatListenAddress({address.address, tcpServer_->serverPort()}) +
                       (overTls ? " (HTTPS)" : ""));
    return true;
}

std::optional<uint16_t> WebListener::port() const {
    // Nothing until a call to `listen` has succeeded.
    if (!tcpServer_)
        return std::nullopt;
    return tcpServer_->serverPort();
}

} // namespace precivox
