#include "WebSocketTerminals.h"

#include "ScreenMessages.h"

#include <QtEndian>
#include <deque>
#include <string>

namespace precivox {

namespace {

// A connection closed by this side that does not answer the close is cut after this long.
constexpr auto kCloseGrace = std::chrono::seconds(5);

} // namespace

// One screen's WebSocket, on the transport's thread.
class WebSocketTerminals::Connection : public QObject {
public:
    Connection(WebSocketTerminals& owner, std::unique_ptr<QWebSocket> socket)
        : owner_(owner), socket_(std::move(socket)) {}

    // The core lets no more calls come through its sink once told; queued ones go with
    // this object.
    ~Connection() override {
        socket_->disconnect(this);
        tellCoreGone();
    }

    QWebSocket& socket() { return *socket_; }

    void start(ConnectionId id) {
        id_ = id;
        opened_ = true;
        connect(socket_.get(), &QWebSocket::textMessageReceived, this, &Connection::received);
        connect(socket_.get(), &QWebSocket::binaryMessageReceived, this,
                [this] { refuse(QWebSocketProtocol::CloseCodeDatatypeNotSupported); });
        connect(socket_.get(), &QWebSocket::bytesWritten, this, &Connection::noteWritten);
        connect(socket_.get(), &QWebSocket::disconnected, this, &Connection::gone);
        if (socket_->state() != QAbstractSocket::ConnectedState)
            gone();
    }

    // What the core sends and how it ends the connection, queued from any thread.
    void write(const std::string& line) {
        if (closing_)
            return;
        const std::string text = screenText(line);
        socket_->sendTextMessage(QString::fromUtf8(text.data(), qsizetype(text.size())));
        unwritten_.push_back({qint64(webSocketFrameSize(text.size())), line.size()});
        unwrittenWire_ += unwritten_.back().wire;
    }

    void end(Ending ending) {
        if (closing_)
            return;
        closing_ = true;
        if (ending == Ending::Now)
            socket_->abort();
        else
            closeWith(QWebSocketProtocol::CloseCodeNormal);
    }

private:
    struct Unwritten {
        qint64 wire;      // the message's frame
        std::size_t line; // the line it carries, as the core counted it
    };

    void received(const QString& text) {
        if (closing_)
            return;
        const QByteArray utf8 = text.toUtf8();
        const ScreenMessage message = screenMessage({utf8.constData(), std::size_t(utf8.size())});
        switch (message.kind) {
        case ScreenMessage::Kind::line:
            owner_.core_.received(id_, message.line); // false: the core ends it
            break;
        case ScreenMessage::Kind::badText:
            owner_.core_.badText(id_);
            break;
        case ScreenMessage::Kind::tooLong:
            refuse(QWebSocketProtocol::CloseCodeTooMuchData);
            break;
        }
    }

    // What no line can be: the connection goes at once, for the core too.
    void refuse(QWebSocketProtocol::CloseCode code) {
        if (closing_)
            return;
        closing_ = true;
        tellCoreGone();
        closeWith(code);
    }

    void closeWith(QWebSocketProtocol::CloseCode code) {
        socket_->close(code);
        QTimer::singleShot(kCloseGrace, this, [this] { socket_->abort(); });
    }

    // The frames still waiting in the socket are the last ones sent, and what else waits
    // there (the handshake's answer, pongs) only makes it count fewer of ours as written.
    void noteWritten() {
        const qint64 waiting = socket_->bytesToWrite();
        while (!unwritten_.empty() && unwrittenWire_ - unwritten_.front().wire >= waiting) {
            unwrittenWire_ -= unwritten_.front().wire;
            if (!told_)
                owner_.core_.written(id_, unwritten_.front().line);
            unwritten_.pop_front();
        }
    }

    void gone() {
        closing_ = true;
        tellCoreGone();
        owner_.forget(*this);
    }

    void tellCoreGone() {
        if (opened_ && !told_)
            owner_.core_.closed(id_);
        told_ = true;
    }

    WebSocketTerminals& owner_;
    std::unique_ptr<QWebSocket> socket_;
    ConnectionId id_ = 0;
    bool opened_ = false;  // in the core
    bool told_ = false;    // the core knows it is gone
    bool closing_ = false; // nothing more is read or written
    std::deque<Unwritten> unwritten_;
    qint64 unwrittenWire_ = 0;
};

// The core's hold on a connection: it only queues calls on the connection's thread. The
// connection outlives every call, since it goes only once the core has been told.
class WebSocketTerminals::Sink final : public ConnectionSink {
public:
    explicit Sink(Connection* connection) : connection_(connection) {}

    void send(std::string_view line) override {
        QMetaObject::invokeMethod(
            connection_,
            [connection = connection_, line = std::string(line)] { connection->write(line); },
            Qt::QueuedConnection);
    }
    void close(Ending ending) override {
        QMetaObject::invokeMethod(
            connection_, [connection = connection_, ending] { connection->end(ending); },
            Qt::QueuedConnection);
    }

private:
    Connection* const connection_;
};

WebSocketTerminals::WebSocketTerminals(SessionCore& core) : core_(core) {
    expiry_.setSingleShot(true);
    expiry_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&expiry_, &QTimer::timeout, &expiry_, [this] {
        expiryAt_ = SessionClock::time_point::max();
        scheduleExpiry(core_.expire());
    });
}

WebSocketTerminals::~WebSocketTerminals() = default;

void WebSocketTerminals::adopt(std::unique_ptr<QWebSocket> socket) {
    // Qt's own bound on what it buffers of a message: past it, 1009.
    socket->setMaxAllowedIncomingFrameSize(kMaxScreenMessage);
    socket->setMaxAllowedIncomingMessageSize(kMaxScreenMessage);
    const uint32_t address = qToBigEndian(socket->peerAddress().toIPv4Address());
    auto connection = std::make_unique<Connection>(*this, std::move(socket));
    Connection* const opened = connection.get();
    const auto id = core_.open(address, std::make_shared<Sink>(opened), Framing::Messages);
    if (!id) {
        opened->socket().abort();
        return;
    }
    connections_.emplace(opened, std::move(connection));
    opened->start(*id);
    scheduleExpiry(core_.nextDeadline());
}

// Inside the connection's own signal: it goes once the event loop is back.
void WebSocketTerminals::forget(Connection& connection) {
    auto node = connections_.extract(&connection);
    if (node.empty())
        return;
    retired_.push_back(std::move(node.mapped()));
    QTimer::singleShot(0, &expiry_, [this] { retired_.clear(); });
}

// The core keeps the deadlines; the timer only wakes it at the earliest.
void WebSocketTerminals::scheduleExpiry(SessionClock::time_point at) {
    if (at >= expiryAt_)
        return;
    expiryAt_ = at;
    const auto delay = std::chrono::ceil<std::chrono::milliseconds>(at - SessionClock::now());
    expiry_.start(std::max(delay, std::chrono::milliseconds(0)));
}

} // namespace precivox
