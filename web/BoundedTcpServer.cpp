#include "BoundedTcpServer.h"

#include "FirstByteWait.h"
#include "HttpsRedirect.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace precivox {

namespace {

const char* reasonPhrase(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Error";
    }
}

QByteArray refusalAnswer(const GuardVerdict& verdict) {
    const QByteArray body =
        QJsonDocument(QJsonObject{{"error", QString::fromStdString(verdict.reason)}})
            .toJson(QJsonDocument::Compact);
    return "HTTP/1.1 " + QByteArray::number(verdict.status) + ' ' + reasonPhrase(verdict.status) +
           "\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) +
           "\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n" + body;
}

std::optional<quint32> peerIpv4(qintptr descriptor) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(static_cast<int>(descriptor), reinterpret_cast<sockaddr*>(&peer), &size) !=
            0 ||
        peer.sin_family != AF_INET)
        return std::nullopt;
    return ntohl(peer.sin_addr.s_addr);
}

// A plain HTTP request that came to the TLS listener, on its socket (its child): its head is
// read, within the limit, and answered with the way to the same page over HTTPS.
class RedirectToHttps : public QObject {
public:
    RedirectToHttps(QTcpSocket& socket, std::size_t headLimit)
        : QObject(&socket), socket_(socket), headLimit_(headLimit),
          listener_(socket.localAddress().toString().toStdString() + ":" +
                    std::to_string(socket.localPort())) {
        connect(&socket, &QTcpSocket::readyRead, this, [this] { read(); });
    }

private:
    void read() {
        received_ +=
            socket_.read(static_cast<qint64>(headLimit_ + 1 - received_.size())).toStdString();
        const auto answer = httpsRedirectAnswer(received_, listener_, headLimit_);
        if (!answer)
            return;
        disconnect(&socket_, &QTcpSocket::readyRead, this, nullptr);
        socket_.write(answer->data(), static_cast<qint64>(answer->size()));
        socket_.disconnectFromHost();
    }

    QTcpSocket& socket_;
    const std::size_t headLimit_;
    const std::string listener_;
    std::string received_;
};

} // namespace

// Rides on one connection's socket (its child, so it goes when the socket goes): shows
// each arrival to the guard before Qt's server, whose readyRead slot is connected after
// this one, reads it; keeps the idle timer; closes after an answer when the request asked
// for that, after an answer that comes later too; counts the connection out when it ends.
// Before Qt's server has the socket (a TLS handshake, a redirect) it deletes the socket
// when it closes or idles.
class ConnectionWatch : public QObject {
public:
    ConnectionWatch(QTcpSocket& socket, BoundedTcpServer& server, quint32 address,
                    HostRule hostRule)
        : QObject(&socket), socket_(socket), server_(server), address_(address),
          guard_(server.limits_.request, hostRule, server.rules_.webSocketPath) {
        idle_.setSingleShot(true);
        idle_.setInterval(server.limits_.idleTimeout);
        connect(&idle_, &QTimer::timeout, this, [this] {
            socket_.abort();
            dropUnlessHandedOver();
        });
        // Until Qt's server has the connection, ending it is this watch's.
        connect(&socket, &QTcpSocket::disconnected, this, [this] { dropUnlessHandedOver(); });
        idle_.start();
    }
    ~ConnectionWatch() override { server_.release(address_); }

    // From now on Qt's server reads the connection, after the guard has seen each arrival.
    void guardRequests() {
        handedOver_ = true;
        connect(&socket_, &QTcpSocket::readyRead, this, [this] { inspectArrival(); });
        connect(&socket_, &QTcpSocket::bytesWritten, this, [this] {
            if (!answerHeld_)
                idle_.start();
        });
    }

    void holdForAnswer() {
        answerHeld_ = true;
        idle_.stop();
    }

    void answered() {
        answerHeld_ = false;
        idle_.start();
        if (closeWhenAnswered_)
            socket_.disconnectFromHost();
    }

private:
    void inspectArrival() {
        if (answerHeld_) {
            // The next request before the answer to the last: pipelining, which Qt's server
            // would answer out of order. The answer owed is written, then the connection ends.
            stopServerReading();
            closeWhenAnswered_ = true;
            return;
        }
        // Qt's server reads whatever has arrived each time and answers a whole request
        // before it reads on, so what it has not read yet is what the guard has not seen.
        const QByteArray arrived = socket_.peek(socket_.bytesAvailable());
        const GuardVerdict verdict = guard_.inspect({arrived.constData(), size_t(arrived.size())});
        if (verdict.upgraded) {
            // Qt's WebSocket server takes the socket over; its keep-alives and close keep
            // time from now on. The watch stays to count the connection out.
            idle_.stop();
            disconnect(&socket_, nullptr, this, nullptr);
            return;
        }
        if (verdict.action == GuardVerdict::Action::pass) {
            if (verdict.continueExpected)
                socket_.write("HTTP/1.1 100 Continue\r\n\r\n");
            if (verdict.requestCompleted)
                idle_.start();
            // Queued: Qt's server answers the request after this slot, in the same signal,
            // or takes it to be answered later.
            if (verdict.closeAfterResponse)
                QMetaObject::invokeMethod(
                    this, [this] { closeAfterAnswer(); }, Qt::QueuedConnection);
            return;
        }
        stopServerReading();
        if (verdict.action == GuardVerdict::Action::refuse) {
            server_.noteRefusal(socket_, verdict);
            socket_.write(refusalAnswer(verdict));
        }
        socket_.disconnectFromHost();
    }

    void closeAfterAnswer() {
        if (answerHeld_)
            closeWhenAnswered_ = true;
        else
            socket_.disconnectFromHost();
    }

    // Qt's server must never read what came, nor anything after it.
    void stopServerReading() { disconnect(&socket_, &QTcpSocket::readyRead, nullptr, nullptr); }

    void dropUnlessHandedOver() {
        if (!handedOver_)
            socket_.deleteLater();
    }

    QTcpSocket& socket_;
    BoundedTcpServer& server_;
    const quint32 address_;
    RequestGuard guard_;
    QTimer idle_;
    bool answerHeld_ = false;
    bool closeWhenAnswered_ = false;
    bool handedOver_ = false;
};

BoundedTcpServer::BoundedTcpServer(WebLimits limits, ListenerRules rules, Log log,
                                   std::optional<QSslConfiguration> tls)
    : limits_(limits), rules_(std::move(rules)), log_(std::move(log)), tls_(std::move(tls)) {}

BoundedTcpServer::~BoundedTcpServer() {
    // Each connection counts itself out on its way: while the counts still exist.
    const QObjectList all = children();
    for (QObject* child : all) {
        if (dynamic_cast<FirstByteWait*>(child) || dynamic_cast<QTcpSocket*>(child))
            delete child;
    }
}

void BoundedTcpServer::incomingConnection(qintptr descriptor) {
    const auto address = peerIpv4(descriptor);
    if (!address || (rules_.admitsPeer && !rules_.admitsPeer(htonl(*address))) ||
        !admit(*address)) {
        ::close(static_cast<int>(descriptor));
        return;
    }
    if (rules_.unacknowledgedOutput.count() > 0) {
        const unsigned int timeout = rules_.unacknowledgedOutput.count();
        setsockopt(static_cast<int>(descriptor), IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout,
                   sizeof timeout);
    }
    if (!tls_) {
        serve(descriptor, *address, Serve::http);
        return;
    }
    new FirstByteWait(
        descriptor, limits_.idleTimeout,
        [this, descriptor, address = *address](std::optional<FirstByteWait::Speaks> speaks) {
            if (!speaks)
                release(address);
            else if (*speaks == FirstByteWait::Speaks::tls)
                serve(descriptor, address, Serve::tls);
            else
                serve(descriptor, address, Serve::redirectToHttps);
        },
        this);
}

void BoundedTcpServer::serve(qintptr descriptor, quint32 address, Serve how) {
    QTcpSocket* socket = how == Serve::tls ? new QSslSocket(this) : new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(static_cast<int>(descriptor));
        delete socket;
        release(address);
        return;
    }
    // Qt's buffer never has to hold more than the largest request the guard lets through.
    socket->setReadBufferSize(static_cast<qint64>(limits_.request.head + limits_.request.body));
    auto* watch = new ConnectionWatch(*socket, *this, address,
                                      HostRule(serverAddress().isLoopback(), serverPort(),
                                               rules_.origin, tls_ ? Scheme::https : Scheme::http));
    switch (how) {
    case Serve::http:
        handOver(*socket, *watch);
        break;
    case Serve::tls:
        startTls(static_cast<QSslSocket&>(*socket), *watch);
        break;
    case Serve::redirectToHttps:
        new RedirectToHttps(*socket, limits_.request.head);
        break;
    }
}

void BoundedTcpServer::startTls(QSslSocket& socket, ConnectionWatch& watch) {
    socket.setSslConfiguration(*tls_);
    connect(&socket, &QSslSocket::encrypted, &watch,
            [this, &socket, &watch] { handOver(socket, watch); });
    connect(&socket, &QAbstractSocket::errorOccurred, &watch,
            [this, &socket](QAbstractSocket::SocketError error) {
                if (error != QAbstractSocket::SslHandshakeFailedError)
                    return;
                noteFailedHandshake(socket);
                // Not from inside the TLS backend's own call.
                QMetaObject::invokeMethod(&socket, &QAbstractSocket::abort, Qt::QueuedConnection);
            });
    socket.startServerEncryption();
}

void BoundedTcpServer::handOver(QTcpSocket& socket, ConnectionWatch& watch) {
    watch.guardRequests();
    addPendingConnection(&socket);
}

bool BoundedTcpServer::admit(quint32 address) {
    int& fromAddress = openByAddress_[address];
    if (open_ >= limits_.connections) {
        logLimit(totalLimitLogged_, rules_.name + ": " + std::to_string(open_) +
                                        " connections open, the most it takes; closing new ones");
    } else if (fromAddress >= limits_.connectionsPerAddress) {
        logLimit(addressLimitLogged_,
                 rules_.name + ": " + std::to_string(fromAddress) + " connections open from " +
                     QHostAddress(address).toString().toStdString() +
                     ", the most it takes from one address; closing new ones from there");
    } else {
        ++open_;
        ++fromAddress;
        return true;
    }
    if (fromAddress == 0)
        openByAddress_.erase(address);
    return false;
}

void BoundedTcpServer::release(quint32 address) {
    --open_;
    if (--openByAddress_[address] == 0)
        openByAddress_.erase(address);
}

void BoundedTcpServer::logLimit(LoggedAt& loggedAt, const std::string& line) {
    const auto now = std::chrono::steady_clock::now();
    if (loggedAt && now - *loggedAt < std::chrono::minutes(1))
        return;
    loggedAt = now;
    log_(line);
}

void BoundedTcpServer::noteRefusal(const QTcpSocket& socket, const GuardVerdict& verdict) {
    if (refusalsLogged_.insert(verdict.status).second)
        log_(rules_.name + ": refused a request from " +
             socket.peerAddress().toString().toStdString() + " (" + std::to_string(verdict.status) +
             ", " + verdict.reason + "); such refusals are not logged again");
}

void BoundedTcpServer::noteFailedHandshake(const QSslSocket& socket) {
    if (std::exchange(failedHandshakeLogged_, true))
        return;
    log_(rules_.name + ": a TLS handshake from " + socket.peerAddress().toString().toStdString() +
         " failed (" + socket.errorString().toStdString() +
         "); such failures are not logged again");
}

AnswerHold::AnswerHold(QTcpSocket& socket) {
    for (QObject* child : socket.children()) {
        if (auto* watch = dynamic_cast<ConnectionWatch*>(child))
            watch_ = watch;
    }
    if (watch_)
        watch_->holdForAnswer();
}

AnswerHold::~AnswerHold() {
    if (watch_)
        watch_->answered();
}

} // namespace precivox
