#include "BoundedTcpServer.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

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

} // namespace

// Rides on one connection's socket (its child, so it goes when the socket goes): shows
// each arrival to the guard before Qt's server, whose readyRead slot is connected after
// this one, reads it; keeps the idle timer; closes after an answer when the request asked
// for that, after an answer that comes later too; counts the connection out when it ends.
class ConnectionWatch : public QObject {
public:
    ConnectionWatch(QTcpSocket& socket, BoundedTcpServer& server, quint32 address,
                    HostRule hostRule)
        : QObject(&socket), socket_(socket), server_(server), address_(address),
          guard_(server.limits_.request, hostRule, server.rules_.webSocketPath) {
        idle_.setSingleShot(true);
        idle_.setInterval(server.limits_.idleTimeout);
        connect(&idle_, &QTimer::timeout, this, [this] { socket_.abort(); });
        connect(&socket, &QTcpSocket::readyRead, this, [this] { inspectArrival(); });
        connect(&socket, &QTcpSocket::bytesWritten, this, [this] {
            if (!answerHeld_)
                idle_.start();
        });
        idle_.start();
    }
    ~ConnectionWatch() override { server_.release(address_); }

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

    QTcpSocket& socket_;
    BoundedTcpServer& server_;
    const quint32 address_;
    RequestGuard guard_;
    QTimer idle_;
    bool answerHeld_ = false;
    bool closeWhenAnswered_ = false;
};

BoundedTcpServer::BoundedTcpServer(WebLimits limits, ListenerRules rules, Log log)
    : limits_(limits), rules_(std::move(rules)), log_(std::move(log)) {}

BoundedTcpServer::~BoundedTcpServer() {
    // Each connection counts itself out on its way: while the counts still exist.
    qDeleteAll(findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly));
}

void BoundedTcpServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(static_cast<int>(descriptor));
        delete socket;
        return;
    }
    const quint32 address = socket->peerAddress().toIPv4Address();
    if ((rules_.admitsPeer && !rules_.admitsPeer(qToBigEndian(address))) || !admit(address)) {
        socket->abort();
        delete socket;
        return;
    }
    if (rules_.unacknowledgedOutput.count() > 0) {
        const unsigned int timeout = rules_.unacknowledgedOutput.count();
        setsockopt(static_cast<int>(descriptor), IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout,
                   sizeof timeout);
    }
    // Qt's buffer never has to hold more than the largest request the guard lets through.
    socket->setReadBufferSize(static_cast<qint64>(limits_.request.head + limits_.request.body));
    new ConnectionWatch(*socket, *this, address,
                        HostRule(serverAddress().isLoopback(), serverPort(), rules_.origin));
    addPendingConnection(socket);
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
