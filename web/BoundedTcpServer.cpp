#include "BoundedTcpServer.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <unistd.h>

namespace precivox {

namespace {

const char* reasonPhrase(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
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
// this one, reads it; keeps the idle timer; counts the connection out when it ends.
class ConnectionWatch : public QObject {
public:
    ConnectionWatch(QTcpSocket& socket, BoundedTcpServer& server, quint32 address)
        : QObject(&socket), socket_(socket), server_(server), address_(address),
          guard_(server.limits_.request) {
        idle_.setSingleShot(true);
        idle_.setInterval(server.limits_.idleTimeout);
        connect(&idle_, &QTimer::timeout, this, [this] { socket_.abort(); });
        connect(&socket, &QTcpSocket::readyRead, this, [this] { inspectArrival(); });
        connect(&socket, &QTcpSocket::bytesWritten, this, [this] { idle_.start(); });
        idle_.start();
    }
    ~ConnectionWatch() override { server_.release(address_); }

private:
    void inspectArrival() {
        // Qt's server reads whatever has arrived each time and answers a whole request
        // before it reads on, so what it has not read yet is what the guard has not seen.
        const QByteArray arrived = socket_.peek(socket_.bytesAvailable());
        const GuardVerdict verdict = guard_.inspect({arrived.constData(), size_t(arrived.size())});
        if (verdict.action == GuardVerdict::Action::pass) {
            if (verdict.continueExpected)
                socket_.write("HTTP/1.1 100 Continue\r\n\r\n");
            if (verdict.requestCompleted)
                idle_.start();
            // Queued: Qt's server answers the request after this slot, in the same signal.
            if (verdict.closeAfterResponse)
                QMetaObject::invokeMethod(
                    &socket_, [this] { socket_.disconnectFromHost(); }, Qt::QueuedConnection);
            return;
        }
        // Qt's server must never read these bytes, nor anything after them.
        disconnect(&socket_, &QTcpSocket::readyRead, nullptr, nullptr);
        if (verdict.action == GuardVerdict::Action::refuse) {
            server_.noteRefusal(socket_, verdict);
            socket_.write(refusalAnswer(verdict));
        }
        socket_.disconnectFromHost();
    }

    QTcpSocket& socket_;
    BoundedTcpServer& server_;
    const quint32 address_;
    RequestGuard guard_;
    QTimer idle_;
};

BoundedTcpServer::BoundedTcpServer(WebLimits limits, Log log)
    : limits_(limits), log_(std::move(log)) {}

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
    if (!admit(address)) {
        socket->abort();
        delete socket;
        return;
    }
    // Qt's buffer never has to hold more than the largest request the guard lets through.
    socket->setReadBufferSize(static_cast<qint64>(limits_.request.head + limits_.request.body));
    new ConnectionWatch(*socket, *this, address);
    addPendingConnection(socket);
}

bool BoundedTcpServer::admit(quint32 address) {
    int& fromAddress = openByAddress_[address];
    if (open_ >= limits_.connections) {
        logLimit(totalLimitLogged_, "web console: " + std::to_string(open_) +
                                        " connections open, the most it takes; closing new ones");
    } else if (fromAddress >= limits_.connectionsPerAddress) {
        logLimit(addressLimitLogged_,
                 "web console: " + std::to_string(fromAddress) + " connections open from " +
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
        log_("web console: refused a request from " +
             socket.peerAddress().toString().toStdString() + " (" + std::to_string(verdict.status) +
             ", " + verdict.reason + "); such refusals are not logged again");
}

} // namespace precivox
