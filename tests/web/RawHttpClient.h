#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslSocket>
#include <map>
#include <optional>

namespace precivox::test {

struct HttpAnswer {
    int status = 0;
    std::map<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    // Empty when the answer has no such header.
    QByteArray header(const QByteArray& lowerCaseName) const {
        const auto found = headers.find(lowerCaseName);
        return found == headers.end() ? QByteArray() : found->second;
    }
};

// One client connection that sends bytes as given and reads answers, on the test's thread:
// waiting turns the event loop, so a listener on the same thread answers meanwhile.
class RawHttpClient {
public:
    enum class Over { tcp, tls };

    // From `from`, one of the loopback addresses, so that a test can play several hosts.
    // Over TLS any certificate is taken: servedCertificate() tells which one came.
    RawHttpClient(quint16 port, const char* from = "127.0.0.1", Over over = Over::tcp);

    // Over TLS: once the handshake is done.
    bool connected() const {
        return socket_.state() == QAbstractSocket::ConnectedState &&
               (over_ == Over::tcp || socket_.isEncrypted());
    }
    QSslCertificate servedCertificate() const { return socket_.peerCertificate(); }
    void send(const QByteArray& bytes);
    // The next whole answer (head, then Content-Length bytes of body); nothing when the
    // connection closes first or nothing whole comes within 10 s.
    std::optional<HttpAnswer> answer();
    // Whether the server closes the connection within 10 s.
    bool closedByServer();

private:
    const Over over_;
    QSslSocket socket_;
    QByteArray received_;
};

} // namespace precivox::test
