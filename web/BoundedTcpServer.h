#pragma once

#include "RequestGuard.h"

#include <QPointer>
#include <QSslConfiguration>
#include <QTcpServer>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

class QSslSocket;
class QTcpSocket;

namespace precivox {

struct WebLimits {
    RequestLimits request;
    int connections = 64;
    int connectionsPerAddress = 16;
    // No whole request received and no answer byte sent for this long: the connection is
    // closed. A request that trickles in counts as idle too.
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(30);
};

// Whom a listener serves and how, beside its limits.
struct ListenerRules {
    OriginRule origin = OriginRule::changes;
    // The one path a WebSocket upgrade is taken on; empty: upgrades are refused. The
    // upgraded connection is the WebSocket's from then on, without the idle time-out.
    std::string webSocketPath;
    // Which source addresses (IPv4, network byte order) are served at all, asked as each
    // connection is accepted; another is closed before a byte is read. None: every one.
    std::function<bool(uint32_t)> admitsPeer;
    // Output left unacknowledged this long ends a connection (TCP_USER_TIMEOUT); zero: the
    // system's own patience.
    std::chrono::milliseconds unacknowledgedOutput{0};
    // What the log calls the listener.
    std::string name = "web console";
};

class ConnectionWatch;

// The TCP side of the web listener: accepts connections of the peers it serves within the
// limits (in total and per source address; one over is closed at once) and puts a
// RequestGuard, with the listener's HostRule, and an idle timer on each before Qt's HTTP
// server gets it. A connection limit that bites is logged at most once a minute, each kind
// of refused request once.
//
// With TLS, a connection's first byte says what it speaks (FirstByteWait): a TLS handshake
// is completed before Qt's server gets the connection, and the guard sees what it decrypts;
// a plain HTTP request is answered with a redirect to https (HttpsRedirect) and closed. The
// idle time-out bounds the wait for the first byte, and for the handshake with the first
// request. A failed handshake is logged once.
class BoundedTcpServer : public QTcpServer {
public:
    using Log = std::function<void(const std::string&)>;

    // `tls`: what each connection's TLS serves; nothing: plain HTTP.
    BoundedTcpServer(WebLimits limits, ListenerRules rules, Log log,
                     std::optional<QSslConfiguration> tls = std::nullopt);
    ~BoundedTcpServer() override;

    int openConnections() const { return open_; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    friend class ConnectionWatch;

    using LoggedAt = std::optional<std::chrono::steady_clock::time_point>;
    enum class Serve { http, tls, redirectToHttps };

    bool admit(quint32 address);
    void release(quint32 address);
    // Takes the descriptor of an admitted connection.
    void serve(qintptr descriptor, quint32 address, Serve how);
    void startTls(QSslSocket& socket, ConnectionWatch& watch);
    void handOver(QTcpSocket& socket, ConnectionWatch& watch);
    void logLimit(LoggedAt& loggedAt, const std::string& line);
    void noteRefusal(const QTcpSocket& socket, const GuardVerdict& verdict);
    void noteFailedHandshake(const QSslSocket& socket);

    const WebLimits limits_;
    const ListenerRules rules_;
    const Log log_;
    const std::optional<QSslConfiguration> tls_;
    bool failedHandshakeLogged_ = false;
    int open_ = 0;
    std::map<quint32, int> openByAddress_;
    LoggedAt totalLimitLogged_;
    LoggedAt addressLimitLogged_;
    std::set<int> refusalsLogged_; // by status
};

// Keeps one of the server's connections for an answer that comes later: while held, the
// close its request asked for (Connection: close, HTTP/1.0) waits, and so does the idle
// time-out. Released when it goes, on the connection's thread; the connection may be gone.
class AnswerHold {
public:
    explicit AnswerHold(QTcpSocket& socket);
    ~AnswerHold();
    AnswerHold(const AnswerHold&) = delete;
    AnswerHold& operator=(const AnswerHold&) = delete;

private:
    QPointer<ConnectionWatch> watch_;
};

} // namespace precivox
