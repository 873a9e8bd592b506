/*
 * Drives ConsoleAccess::login over a real loopback WebListener, with raw clients bound to
 * different loopback addresses so that one test can play several hosts. A /hold route keeps its
 * worker busy until the test sets released, which lets a test fill the worker's places.
 * failedChecks counts each password check that failed, so a test can compare it with the 401
 * answers the clients saw.
 */
#include "ConsoleAccess.h"
#include "LogCapture.h"
#include "RawHttpClient.h"
#include "WebListener.h"

#include <QTest>
#include <atomic>
#include <chrono>
#include <gmock/gmock.h>
#include <memory>
#include <thread>
#include <vector>

namespace precivox {
namespace {

using Method = QHttpServerRequest::Method;
using test::HttpAnswer;
using test::RawHttpClient;

constexpr const char* kPassword = "senha do console";

// The console's sign-in on a listener on loopback, beside a route that holds the worker
// until released; every check that failed is counted.
class ConsoleLogins : public ::testing::Test {
protected:
    void SetUp() override {
        // The callback runs on each failed check, which lets the tests tell an answer that came
        // from a password check from one refused without a check.
        access = std::make_unique<ConsoleAccess>(WebPasswordHash::of(kPassword),
                                                 [this] { ++failedChecks; });
        listener.addRoute(Method::Post, "/login", [this](const WebRequest& request) {
            // The answer builder turns a status and message into plain text, so bodies such as the
            // 429 message can be compared word for word.
            return access->login(request, [](HttpStatus status, const QString& message) {
                return WebResponse::text(message.toUtf8(), status);
            });
        });
        listener.addRoute(Method::Get, "/hold", [this](const WebRequest&) -> RouteAnswer {
            // The deferred part spins until released; only then is the answer built.
            return DeferredAnswer{[this] {
                                      while (!released)
                                          std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                      return std::function<WebResponse()>(
                                          [] { return WebResponse::text("released"); });
                                  },
                                  {}};
        });
        // Port 0 lets the system pick a free port, read back on the next line.
        ASSERT_TRUE(listener.listen({{127, 0, 0, 1}, 0}, true));
        port = *listener.port();
    }
    // Lets any /hold answer still spinning end, so it does not outlive the test.
    void TearDown() override { released = true; }

    // Host and Origin both name the listener itself, so the listener's Host and Origin checks let
    // the POST through. Extra fields go before Content-Type, and the password is percent-encoded
    // so the spaces in kPassword survive. Content-Length counts the encoded body.
    QByteArray login(const char* password, const QByteArray& version = "HTTP/1.1",
                     const QByteArray& fields = {}) const {
        const QByteArray body = "password=" + QByteArray(password).toPercentEncoding();
        return "POST /login " + version + "\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
               "\r\nOrigin: http://127.0.0.1:" + QByteArray::number(port) + "\r\n" + fields +
               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    // One request on a fresh connection from the given loopback address; nothing when no whole
    // answer came.
    std::optional<HttpAnswer> exchange(const QByteArray& request, const char* from) {
        RawHttpClient client(port, from);
        client.send(request);
        return client.answer();
    }

    test::LogCapture log;
    std::unique_ptr<ConsoleAccess> access;
    WebListener listener;
    quint16 port = 0;
    int failedChecks = 0;
    std::atomic<bool> released = false;
};

// A wrong password asking to close gets 401, and a right one over HTTP/1.0 gets the 303 redirect;
// either way the server must close the connection after answering.
TEST_F(ConsoleLogins, AreAnsweredWhetherTheClientKeepsTheConnectionOrNot) {
    const struct {
        const char* name;
        QByteArray request;
        int status;
    } cases[] = {
        {"Connection: close", login("errada", "HTTP/1.1", "Connection: close\r\n"), 401},
        {"HTTP/1.0", login(kPassword, "HTTP/1.0"), 303},
    };
    for (const auto& c : cases) {
        RawHttpClient client(port);
        client.send(c.request);
        const auto answer = client.answer();
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(answer->status, c.status) << c.name;
        EXPECT_TRUE(client.closedByServer()) << c.name;
    }
}

TEST_F(ConsoleLogins, GuessesSentTogetherFromOneAddressGainNothingAndHoldUpNoOneElse) {
    std::vector<std::unique_ptr<RawHttpClient>> guesses;
    for (int i = 0; i < 12; ++i) {
        guesses.push_back(std::make_unique<RawHttpClient>(port, "127.0.0.2"));
        guesses.back()->send(login("errada"));
    }
    const auto operatorLogin = exchange(login(kPassword), "127.0.0.3");
    ASSERT_TRUE(operatorLogin);
    EXPECT_EQ(operatorLogin->status, 303) << "the guesses hold one of the worker's places";

    int checked = 0;
    for (auto& guess : guesses) {
        const auto answer = guess->answer();
        ASSERT_TRUE(answer);
        EXPECT_THAT(answer->status, ::testing::AnyOf(401, 429)) << answer->body.toStdString();
        // Only 401 answers went through a password check; 429 answers were refused by the lock-out
        // without one, so the 401s must equal failedChecks.
        checked += answer->status == 401;
    }
    EXPECT_EQ(checked, failedChecks);
    // Five wrong checks at most, since the lock-out refuses the rest.
    EXPECT_LE(checked, 5) << "the sixth attempt meets the lock-out";
}

TEST_F(ConsoleLogins, AnAttemptTheWorkerHadNoRoomForIsNotHeldAgainstItsAddress) {
    std::vector<std::unique_ptr<RawHttpClient>> holding;
    for (int i = 0; i < 4; ++i) {
        holding.push_back(std::make_unique<RawHttpClient>(port, "127.0.0.4"));
        holding.back()->send("GET /hold HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                             "\r\n\r\n");
    }
    // Gives the listener time to accept and start the four held requests before the login is sent.
    QTest::qWait(100);
    const auto turnedAway = exchange(login("errada"), "127.0.0.2");
    ASSERT_TRUE(turnedAway);
    // Turned away for want of room, this attempt is not counted, so the next five wrong ones all
    // still reach a check and get 401.
    EXPECT_EQ(turnedAway->status, 503);
    released = true;

    for (int attempt = 1; attempt <= 5; ++attempt) {
        const auto answer = exchange(login("errada"), "127.0.0.2");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 401) << "attempt " << attempt;
    }
    // Even the right password gets 429 on the sixth attempt: the lock-out is held against the
    // address, whatever the password.
    const auto sixth = exchange(login(kPassword), "127.0.0.2");
    ASSERT_TRUE(sixth);
    EXPECT_EQ(sixth->status, 429);
    EXPECT_EQ(sixth->body, "Muitas tentativas. Espere um minuto e tente de novo.");
    EXPECT_EQ(failedChecks, 5);
    // Only the first failure is logged in full; the lock-out line counts the other four from that
    // minute.
    EXPECT_THAT(
        log.text(),
        ::testing::HasSubstr("console login from 127.0.0.2 failed: wrong password\n"
                             "console logins from 127.0.0.2 refused for a minute: too many wrong "
                             "passwords (4 more failed logins from it left out of the log)\n"));
}

} // namespace
} // namespace precivox
