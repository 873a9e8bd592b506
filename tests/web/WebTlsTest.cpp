/*
 * Checks the listener when it serves HTTPS off loopback: the certificate it serves, header limits
 * applied to decrypted requests, the redirect given to plain HTTP, closing stalled handshakes, and
 * a certificate source that fails. The fixture makes a self-signed certificate in a temporary
 * folder and hands it to listen through a function that returns it. start adds one route that
 * reports whether the request came over TLS.
 */
#include "KeptCertificate.h"
#include "LogCapture.h"
#include "RawHttpClient.h"
#include "TempFolder.h"
#include "WebListener.h"

#include <QTest>
#include <gmock/gmock.h>
#include <memory>

namespace precivox {
namespace {

using test::RawHttpClient;
using Over = RawHttpClient::Over;
using ::testing::HasSubstr;

// A listener on every address, which is off loopback: HTTPS, with a certificate made for
// the box. The test reaches it on 127.0.0.1.
class WebTls : public ::testing::Test {
protected:
    void start(WebLimits limits = {}) {
        listener = std::make_unique<WebListener>(WebListenerOptions{limits});
        listener->addRoute(QHttpServerRequest::Method::Get, "/scheme", [](const WebRequest& r) {
            return WebResponse::text(r.overTls() ? "https" : "http");
        });
        ASSERT_TRUE(listener->listen({{0, 0, 0, 0}, 0}, true, [this] { return credentials; }))
            << log.text();
        port = *listener->port();
    }

    QByteArray get(const QByteArray& target, const QByteArray& fields = {}) const {
        return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
               "\r\n" + fields + "\r\n";
    }

    test::LogCapture log;
    TempFolder folder;
    // Members are initialised in declaration order, so folder exists before the certificate is
    // written under its path.
    const TlsCredentials credentials =
        keepSelfSigned(folder.path(), {"caixa-01", std::nullopt}, std::chrono::system_clock::now())
            .credentials;
    std::unique_ptr<WebListener> listener;
    quint16 port = 0;
};

TEST_F(WebTls, ServesItsCertificateAndTheGuardSeesWhatItDecrypts) {
    start();
    EXPECT_THAT(log.text(), HasSubstr("web console listening on 0.0.0.0:" + std::to_string(port) +
                                      " (HTTPS)\n"));
    RawHttpClient client(port, "127.0.0.2", Over::tls);
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(client.servedCertificate(), credentials.chain.front());
    client.send(get("/scheme"));
    const auto answer = client.answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "https");

    RawHttpClient overLimit(port, "127.0.0.2", Over::tls);
    // A 9000-byte field breaks the 8 KiB header limit after decryption, so it gets 431 as it would
    // over plain HTTP.
    overLimit.send(get("/scheme", "X: " + QByteArray(9000, 'x') + "\r\n"));
    const auto refused = overLimit.answer();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 431);
}

// A plain request to the HTTPS port gets 301 to the same host, port, path and query over https,
// and then the connection closes.
TEST_F(WebTls, AnswersPlainHttpWithTheWayToHttps) {
    start();
    RawHttpClient plain(port);
    plain.send(get("/api/status?x=1"));
    const auto answer = plain.answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 301);
    EXPECT_EQ(answer->header("location"),
              "https://127.0.0.1:" + QByteArray::number(port) + "/api/status?x=1");
    EXPECT_TRUE(plain.closedByServer());
}

TEST_F(WebTls, ClosesWhatNeverStartsOrEndsItsHandshakeAfterTheIdleTimeOut) {
    WebLimits limits;
    // With two connections allowed per address, the stalled pair fills the quota. The final client
    // connects only if both were closed and counted out.
    limits.connectionsPerAddress = 2;
    limits.idleTimeout = std::chrono::milliseconds(300);
    start(limits);
    RawHttpClient silent(port);
    RawHttpClient halfHello(port);
    // Four bytes that start a handshake and never finish it.
    halfHello.send(QByteArray("\x16\x03\x01\x00", 4));
    EXPECT_TRUE(silent.closedByServer());
    EXPECT_TRUE(halfHello.closedByServer());

    // Both counted out: the address may connect again.
    RawHttpClient client(port, "127.0.0.1", Over::tls);
    client.send(get("/scheme"));
    EXPECT_TRUE(client.answer());
}

// A throwing credentials source leaves no listener, and its message becomes the single log line.
TEST(WebTlsStart, WithoutItsCertificateThereIsNoListener) {
    test::LogCapture log;
    WebListener listener;
    EXPECT_FALSE(listener.listen({{0, 0, 0, 0}, 0}, true, []() -> TlsCredentials {
        throw TlsFileError("/etc/precivox/console.key: the key does not match the certificate "
                           "/etc/precivox/console.crt");
    }));
    EXPECT_EQ(listener.port(), std::nullopt);
    EXPECT_EQ(log.text(), "web console not started: /etc/precivox/console.key: the key does not "
                          "match the certificate /etc/precivox/console.crt\n");
}

} // namespace
} // namespace precivox
