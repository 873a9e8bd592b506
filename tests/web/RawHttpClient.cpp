/*
 * Implements the test client: a QSslSocket bound to a chosen loopback source address, plain or
 * encrypted, whose readyRead handler appends to received_. answer() turns the event loop until
 * parseAnswer can take a whole answer off the front of received_ or the socket closes. Every wait
 * gives up after kPatienceMs.
 */
#include "RawHttpClient.h"

#include <QHostAddress>
#include <QTest>

namespace precivox::test {

namespace {

constexpr int kPatienceMs = 10000;

// The whole answer at the start of `bytes`, taken out of them, or nothing while incomplete.
std::optional<HttpAnswer> parseAnswer(QByteArray& bytes) {
    // Without the blank line the head is not whole yet.
    const auto headEnd = bytes.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    const QList<QByteArray> lines = bytes.left(headEnd).split('\n');
    HttpAnswer answer;
    // The status is the second word of the status line. Splitting on '\n' leaves a '\r' on each
    // line, which trimmed() removes.
    answer.status = lines.front().split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const auto colon = lines[i].indexOf(':');
        answer.headers[lines[i].left(colon).trimmed().toLower()] =
            lines[i].mid(colon + 1).trimmed();
    }
    // A missing Content-Length reads as 0, so the body is empty.
    const qsizetype length = answer.headers["content-length"].toLongLong();
    if (bytes.size() < headEnd + 4 + length)
        return std::nullopt;
    answer.body = bytes.mid(headEnd + 4, length);
    // Removing exactly this answer leaves any next one at the front for the next call.
    bytes.remove(0, headEnd + 4 + length);
    return answer;
}

} // namespace

RawHttpClient::RawHttpClient(quint16 port, const char* from, Over over) : over_(over) {
    QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { received_ += socket_.readAll(); });
    // Binding before connecting sets the source address the server sees.
    socket_.bind(QHostAddress(from));
    if (over == Over::tls) {
        // No verification, so a self-signed certificate is taken.
        socket_.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket_.connectToHostEncrypted("127.0.0.1", port);
    } else {
        socket_.connectToHost(QHostAddress::LocalHost, port);
    }
    // connected() tells the test how that went.
    static_cast<void>(QTest::qWaitFor([this] { return connected(); }, kPatienceMs));
}

void RawHttpClient::send(const QByteArray& bytes) {
    socket_.write(bytes);
}

std::optional<HttpAnswer> RawHttpClient::answer() {
    std::optional<HttpAnswer> answer;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            answer = parseAnswer(received_);
            // A closed socket ends the wait early, leaving nullopt if nothing whole came.
            return answer || socket_.state() == QAbstractSocket::UnconnectedState;
        },
        kPatienceMs));
    return answer;
}

bool RawHttpClient::closedByServer() {
    return QTest::qWaitFor([this] { return socket_.state() == QAbstractSocket::UnconnectedState; },
                           kPatienceMs);
}

} // namespace precivox::test
