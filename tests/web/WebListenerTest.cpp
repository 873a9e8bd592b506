/*
 * Drives a real WebListener on loopback with hand-written HTTP bytes and checks routing, answer
 * headers, size limits, connection handling and deferred work. The fixture builds a listener,
 * registers a fixed set of routes and listens on a port the system picks. It keeps that port so
 * RawHttpClient can connect, send raw requests and read back status, headers and body. The
 * deferred routes spin on the fixture's atomic flags, so a test decides when their work ends;
 * setting a flag is what lets blocked clients get their answers. LogCapture collects what the
 * listener logs so tests can check its messages.
 */
#include "WebListener.h"

#include "KeptCertificate.h"
#include "LogCapture.h"
#include "RawHttpClient.h"
#include "TempFolder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>
#include <atomic>
#include <chrono>
#include <gmock/gmock.h>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace precivox {
namespace {

using Method = QHttpServerRequest::Method;
using test::HttpAnswer;
using test::RawHttpClient;
using ::testing::HasSubstr;

// Port 0 lets the system pick a free port; start reads the real one back from the listener.
constexpr ListenAddress kLoopbackAnyPort{{127, 0, 0, 1}, 0};

// A listener on loopback with the routes a console would add, and its log.
class WebListening : public ::testing::Test {
protected:
    // Default limits. A test that needs other limits calls start again, and the new listener
    // replaces this one.
    void SetUp() override { start({}); }

    void start(WebLimits limits) {
        listener = std::make_unique<WebListener>(WebListenerOptions{limits});
        addRoutes();
        // The second argument is false here. WebListenerStart shows that this is refused off
        // loopback but accepted on it.
        ASSERT_TRUE(listener->listen(kLoopbackAnyPort, false)) << log.text();
        // port() holds a value only once listen has succeeded, so the dereference follows the
        // assertion.
        port = *listener->port();
    }

    void addRoutes() {
        listener->addRoute(Method::Get, "/livez",
                           [](const WebRequest&) { return WebResponse::text("ok\n"); });
        listener->addRoute(Method::Get, "/", [](const WebRequest&) {
            return WebResponse::page("<!doctype html><title>Precivox</title>");
        });
        // {n} matches one path segment, and the handler echoes it with the limit query item. For
        // example, a%20b arrives decoded as "a b", and a missing limit comes back as an empty
        // string.
        listener->addRoute(Method::Get, "/api/terminals/{n}/config", [](const WebRequest& request) {
            return WebResponse::json(
                QJsonDocument(QJsonObject{{"terminal", request.parameter("n")},
                                          {"limit", request.query().queryItemValue("limit")}}));
        });
        listener->addRoute(
            Method::Post, "/api/terminals/{n}/config", [](const WebRequest& request) {
                // The cases show that a body which is not a JSON object makes the listener answer
                // 400 before this handler's reply is used.
                const QJsonObject body = request.jsonObject();
                return WebResponse::json(QJsonDocument(QJsonObject{{"texts", body["texts"]}}),
                                         HttpStatus::Accepted);
            });
        listener->addRoute(Method::Put, "/api/discount-table",
                           [](const WebRequest&) -> WebResponse {
                               // HttpError's status and message become the answer: 400 with
                               // {"error":"no such table"}.
                               throw HttpError(HttpStatus::BadRequest, "no such table");
                           });
        listener->addRoute(Method::Delete, "/api/discount-table", [](const WebRequest&) {
            return WebResponse::empty(HttpStatus::NoContent);
        });
        listener->addRoute(Method::Post, "/echo", [](const WebRequest& request) {
            return WebResponse::text(QByteArray::number(request.body().size()));
        });
        listener->addRoute(Method::Get, "/whoami", [](const WebRequest& request) {
            return WebResponse::json(
                QJsonDocument(QJsonObject{{"token", QString(request.header("x-csrf-token"))},
                                          {"from", request.remoteAddress().toString()}}));
        });
        // Any other exception becomes a 500 with a generic message. Only the log carries the
        // exception's text.
        listener->addRoute(Method::Get, "/broken", [](const WebRequest&) -> WebResponse {
            throw std::runtime_error("the handler broke");
        });
        // The outer function runs apart from the listener and blocks until released. The function
        // it returns builds the response. The test expects "worked apart", so the two steps must
        // run on different threads.
        listener->addRoute(Method::Get, "/slow", [this](const WebRequest&) -> RouteAnswer {
            return DeferredAnswer{[this] {
                                      const auto worker = std::this_thread::get_id();
                                      while (!released)
                                          std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                      return std::function<WebResponse()>([worker] {
                                          return WebResponse::text(
                                              worker == std::this_thread::get_id()
                                                  ? "on the listener's worker, not its thread"
                                                  : "worked apart");
                                      });
                                  },
                                  {}};
        });
        // Same shape as /slow, but it waits on readsReleased and is queued for
        // DeferredWorker::reads. LongReadsKeepNoCheckWaiting shows that this worker is kept
        // separate from the one /slow uses.
        listener->addRoute(Method::Get, "/slow-read", [this](const WebRequest&) -> RouteAnswer {
            DeferredAnswer answer{[this] {
                                      while (!readsReleased)
                                          std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                      return std::function<WebResponse()>(
                                          [] { return WebResponse::text("read"); });
                                  },
                                  {}};
            answer.worker = DeferredWorker::reads;
            return answer;
        });
    }

    // Atomic because the deferred functions read these flags on another thread while the test
    // thread sets them.
    std::atomic<bool> released = false, readsReleased = false;

    // Requests as a client on the box sends them, naming the listener in Host.
    QByteArray host() const { return "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n"; }

    // Every request names the listener in Host; the cases show that a foreign Host gets 403.
    QByteArray get(const QByteArray& target) const {
        return "GET " + target + " HTTP/1.1\r\n" + host() + "\r\n";
    }

    // Content-Length is always the real body size; tests that announce a size they never send
    // build the request by hand.
    QByteArray withBody(const QByteArray& method, const QByteArray& target,
                        const QByteArray& body) const {
        return method + " " + target + " HTTP/1.1\r\n" + host() +
               "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    // `count` header fields, Host first and Content-Length last.
    QByteArray echoWithFields(int count) const {
        QByteArray request = "POST /echo HTTP/1.1\r\n" + host();
        // Host and Content-Length are the first and last fields, so the loop adds count minus 2 of
        // them. For example, 101 yields 99 X- fields.
        for (int i = 2; i < count; ++i)
            request += "X-" + QByteArray::number(i) + ": v\r\n";
        return request + "Content-Length: 3\r\n\r\nabc";
    }

    // One fresh connection per exchange. The result is nullopt when no answer arrived.
    std::optional<HttpAnswer> exchange(const QByteArray& request) {
        RawHttpClient client(port);
        client.send(request);
        return client.answer();
    }

    test::LogCapture log;
    std::unique_ptr<WebListener> listener;
    quint16 port = 0;
};

// Every case runs on its own connection and must get the stated status and exact body. An empty
// path segment does not match {n}, so it gets 404 rather than reaching the handler.
TEST_F(WebListening, AnswersFromTheRoutesWithStatusesHeadersAndJson) {
    const struct {
        const char* name;
        QByteArray request;
        int status;
        QByteArray body;
    } cases[] = {
        {"text", get("/livez"), 200, "ok\n"},
        {"path parameter and query", get("/api/terminals/12/config?limit=5"), 200,
         R"({"limit":"5","terminal":"12"})"},
        {"encoded parameter", get("/api/terminals/a%20b/config"), 200,
         R"({"limit":"","terminal":"a b"})"},
        {"JSON body", withBody("POST", "/api/terminals/3/config", R"({"texts":["a","b"]})"), 202,
         R"({"texts":["a","b"]})"},
        {"body that is no JSON object", withBody("POST", "/api/terminals/3/config", "[1]"), 400,
         R"({"error":"the body is not a JSON object"})"},
        {"handler's own error", withBody("PUT", "/api/discount-table", R"({"id":9})"), 400,
         R"({"error":"no such table"})"},
        {"no body", "DELETE /api/discount-table HTTP/1.1\r\n" + host() + "\r\n", 204, ""},
        {"header and address", "GET /whoami HTTP/1.1\r\n" + host() + "X-CSRF-Token: abc\r\n\r\n",
         200, R"({"from":"127.0.0.1","token":"abc"})"},
        {"unknown path", get("/api/nothing"), 404, R"({"error":"no such path"})"},
        {"empty segment", get("/api/terminals//config"), 404, R"({"error":"no such path"})"},
        {"method the path lacks", get("/echo"), 405, R"({"error":"method not allowed here"})"},
        {"handler that breaks", get("/broken"), 500, R"({"error":"internal error"})"},
    };
    for (const auto& c : cases) {
        const auto answer = exchange(c.request);
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(answer->status, c.status) << c.name;
        EXPECT_EQ(answer->body, c.body) << c.name;
        // Every answer carries nosniff. Only pages get a content security policy, so these text
        // and JSON answers have none.
        EXPECT_EQ(answer->header("x-content-type-options"), "nosniff") << c.name;
        EXPECT_EQ(answer->header("content-security-policy"), "") << c.name;
    }
    // A 405 lists the methods the path does take in Allow.
    EXPECT_EQ(exchange(get("/echo"))->header("allow"), "POST");
    EXPECT_THAT(log.text(), HasSubstr("web console: GET /broken failed: the handler broke"));
}

// Five clients ask for /slow while its work is blocked. Four are expected to wait for the worker;
// the fifth gets 503 with Retry-After 1 at once, and other routes are still answered.
TEST_F(WebListening, DeferredAnswersAreWorkedOutApartAndAFewAtMostWait) {
    std::vector<std::unique_ptr<RawHttpClient>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(std::make_unique<RawHttpClient>(port));
        clients.back()->send(get("/slow"));
    }
    // Reading the last client first works because its refusal comes at once, while the other four
    // still block.
    const auto refused = clients.back()->answer();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503) << "four wait for the worker, the fifth is turned away";
    EXPECT_EQ(refused->header("retry-after"), "1");
    EXPECT_EQ(exchange(get("/livez"))->status, 200) << "the listener answers meanwhile";

    // Releasing the work lets each of the four waiting requests finish.
    released = true;
    for (int i = 0; i < 4; ++i) {
        const auto answer = clients[i]->answer();
        ASSERT_TRUE(answer) << i;
        EXPECT_EQ(answer->status, 200) << i;
        EXPECT_EQ(answer->body, "worked apart") << i;
    }
}

// Nine reads are blocked: eight queue and the ninth is refused. Even so, /slow still completes, so
// the reads keep the other worker free. released is set first so that /slow's own work does not
// block.
TEST_F(WebListening, LongReadsKeepNoCheckWaiting) {
    released = true;
    std::vector<std::unique_ptr<RawHttpClient>> clients;
    for (int i = 0; i < 9; ++i) {
        clients.push_back(std::make_unique<RawHttpClient>(port));
        clients.back()->send(get("/slow-read"));
    }
    const auto refused = clients.back()->answer();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503) << "eight reads wait, the ninth is turned away";
    const auto check = exchange(get("/slow"));
    ASSERT_TRUE(check);
    EXPECT_EQ(check->body, "worked apart") << "a check goes on while the reads wait";

    readsReleased = true;
    for (int i = 0; i < 8; ++i) {
        const auto answer = clients[i]->answer();
        ASSERT_TRUE(answer) << i;
        EXPECT_EQ(answer->body, "read") << i;
    }
}

// Pages are served as UTF-8 HTML and carry the CSP that other answers lack.
TEST_F(WebListening, PagesCarryTheContentSecurityPolicy) {
    const auto answer = exchange(get("/"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->header("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(answer->header("content-security-policy"),
              "default-src 'self'; frame-ancestors 'none'");
    EXPECT_EQ(answer->header("x-content-type-options"), "nosniff");
}

TEST_F(WebListening, RefusesRequestsOverTheLimitsAndCloses) {
    // 8200 bytes of field value push the header section past 8 KiB.
    const QByteArray longHeader =
        "GET /livez HTTP/1.1\r\n" + host() + "X-Long: " + QByteArray(8200, 'a') + "\r\n\r\n";
    const QByteArray post = "POST /echo HTTP/1.1\r\n" + host();
    const struct {
        const char* name;
        QByteArray request;
        int status;
    } cases[] = {
        {"header over 8 KiB", longHeader, 431},
        {"101 header fields", echoWithFields(101), 431},
        {"request line over 8 KiB", get("/" + QByteArray(8200, 'a')), 414},
        {"body over 64 KiB, announced", post + "Content-Length: 65537\r\n\r\n", 413},
        {"body over 64 KiB, sent", withBody("POST", "/echo", QByteArray(65537, 'b')), 413},
        {"chunked body", post + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 411},
        {"malformed", "get /livez HTTP/1.1\r\n" + host() + "\r\n", 400},
        {"foreign Host",
         "GET /livez HTTP/1.1\r\nHost: evil.example:" + QByteArray::number(port) + "\r\n\r\n", 403},
        {"a change from another origin",
         post + "Origin: http://evil.example\r\nContent-Length: 3\r\n\r\nabc", 403},
    };
    for (const auto& c : cases) {
        RawHttpClient client(port);
        client.send(c.request);
        const auto answer = client.answer();
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(answer->status, c.status) << c.name;
        EXPECT_EQ(answer->header("x-content-type-options"), "nosniff") << c.name;
        EXPECT_TRUE(client.closedByServer()) << c.name;
    }
    // Exactly 65536 bytes is accepted, so the body limit is inclusive. The same holds for 100
    // header fields.
    const auto bodyAtTheLimit = exchange(withBody("POST", "/echo", QByteArray(65536, 'b')));
    ASSERT_TRUE(bodyAtTheLimit);
    EXPECT_EQ(bodyAtTheLimit->body, "65536");
    const auto fieldsAtTheLimit = exchange(echoWithFields(100));
    ASSERT_TRUE(fieldsAtTheLimit);
    EXPECT_EQ(fieldsAtTheLimit->body, "3") << "Qt's server still reads Content-Length";
}

// Three requests share one kept-alive connection. "Connection: close" gets its answer and then the
// server closes.
TEST_F(WebListening, KeepsAConnectionForMoreRequestsAndClosesWhenAsked) {
    RawHttpClient client(port);
    for (int i = 0; i < 3; ++i) {
        client.send(get("/livez"));
        const auto answer = client.answer();
        ASSERT_TRUE(answer) << "request " << i;
        EXPECT_EQ(answer->status, 200);
    }
    client.send("GET /livez HTTP/1.1\r\n" + host() + "Connection: close\r\n\r\n");
    EXPECT_TRUE(client.answer());
    EXPECT_TRUE(client.closedByServer());

    RawHttpClient pipelining(port);
    // Two requests arrive in one write, and the test expects the server to close this connection.
    pipelining.send(get("/livez") + get("/livez"));
    EXPECT_TRUE(pipelining.closedByServer());
}

// Three ways a connection ends after a deferred answer: an explicit close, HTTP/1.0, which closes
// by default, and a pipelined request sent while the first is still pending. Each must still
// receive its answer before the close.
TEST_F(WebListening, WritesAnAnswerWorkedOutLaterBeforeTheCloseTheClientAskedFor) {
    const QByteArray requests[] = {
        "GET /slow HTTP/1.1\r\n" + host() + "Connection: close\r\n\r\n",
        "GET /slow HTTP/1.0\r\n" + host() + "\r\n",
        get("/slow"), // then the next request before the answer
    };
    std::vector<std::unique_ptr<RawHttpClient>> clients;
    for (const auto& request : requests) {
        clients.push_back(std::make_unique<RawHttpClient>(port));
        clients.back()->send(request);
    }
    // The waits give the listener time to act on the close, or on the second request, before the
    // deferred work is released.
    QTest::qWait(200); // a close that does not wait for the answer comes meanwhile
    clients.back()->send(get("/livez"));
    QTest::qWait(100);
    released = true;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const auto answer = clients[i]->answer();
        ASSERT_TRUE(answer) << requests[i].toStdString();
        EXPECT_EQ(answer->body, "worked apart") << requests[i].toStdString();
        EXPECT_TRUE(clients[i]->closedByServer()) << requests[i].toStdString();
    }
}

// With Expect: 100-continue the listener first answers 100. Only then does the client send the
// body, which the handler counts as 3 bytes.
TEST_F(WebListening, AsksForTheBodyWhenTheClientExpectsToBeAsked) {
    RawHttpClient client(port);
    client.send("POST /echo HTTP/1.1\r\n" + host() +
                "Content-Length: 3\r\nExpect: 100-continue\r\n\r\n");
    const auto goOn = client.answer();
    ASSERT_TRUE(goOn);
    EXPECT_EQ(goOn->status, 100);
    client.send("abc");
    const auto answer = client.answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "3");
}

// RawHttpClient connects from the given 127.x source address, so each address counts separately
// toward the per-address cap of 16 and the overall cap of 64.
TEST_F(WebListening, TakesAtMost16ConnectionsFromOneAddressAnd64InAll) {
    std::vector<std::unique_ptr<RawHttpClient>> open;
    auto openSixteenFrom = [&](const char* from) {
        for (int i = 0; i < 16; ++i) {
            open.push_back(std::make_unique<RawHttpClient>(port, from));
            ASSERT_TRUE(open.back()->connected());
        }
    };
    openSixteenFrom("127.0.0.2");
    RawHttpClient seventeenth(port, "127.0.0.2");
    EXPECT_TRUE(seventeenth.closedByServer());
    EXPECT_THAT(log.text(), HasSubstr("16 connections open from 127.0.0.2"));

    for (const char* from : {"127.0.0.3", "127.0.0.4", "127.0.0.5"})
        openSixteenFrom(from);
    // At the full 64, the connections already open are still served.
    open.front()->send(get("/livez"));
    ASSERT_TRUE(open.front()->answer()) << "the first connection is served";
    RawHttpClient sixtyFifth(port, "127.0.0.6");
    EXPECT_TRUE(sixtyFifth.closedByServer());
    EXPECT_THAT(log.text(), HasSubstr("64 connections open, the most it takes"));

    // Dropping one connection frees a slot. qWaitFor retries because the listener learns of the
    // close asynchronously.
    open.pop_back();
    std::optional<HttpAnswer> answer;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        RawHttpClient again(port, "127.0.0.6");
        again.send(get("/livez"));
        answer = again.answer();
        return answer.has_value();
    })) << "a slot that came free is taken";
    EXPECT_EQ(answer->status, 200);
}

TEST_F(WebListening, ClosesIdleConnections) {
    WebLimits limits;
    // Idle limit of 300 ms. The trickling loop below runs up to 20 × 50 ms = 1 s, so the timeout
    // must bound the whole request, not each gap between bytes.
    limits.idleTimeout = std::chrono::milliseconds(300);
    start(limits);

    RawHttpClient silent(port);
    EXPECT_TRUE(silent.closedByServer()) << "a connection that sends nothing";

    RawHttpClient trickling(port);
    trickling.send("GET /livez HTTP/1.1\r\n" + host());
    // The loop stops early once the server has closed.
    for (int i = 0; i < 20 && trickling.connected(); ++i) {
        QTest::qWait(50);
        trickling.send("X: y\r\n");
    }
    EXPECT_TRUE(trickling.closedByServer()) << "a request that never ends";

    RawHttpClient served(port);
    served.send(get("/livez"));
    EXPECT_TRUE(served.answer());
    // After its answer, a kept-alive connection that stays quiet is closed too.
    EXPECT_TRUE(served.closedByServer()) << "a connection after its answer";
}

// Off loopback, the listener refuses to start without a password. The counter shows it does not
// even ask for a certificate then.
TEST(WebListenerStart, ListensOffLoopbackOnlyWithAPassword) {
    TempFolder folder;
    int certificatesAskedFor = 0;
    const TlsSource madeForTheBox = [&] {
        ++certificatesAskedFor;
        return keepSelfSigned(folder.path(), {"caixa-01", std::nullopt},
                              std::chrono::system_clock::now())
            .credentials;
    };
    test::LogCapture log;
    WebListener refusing(WebListenerOptions{});
    EXPECT_FALSE(refusing.listen({{0, 0, 0, 0}, 7580}, false, madeForTheBox));
    EXPECT_EQ(refusing.port(), std::nullopt);
    EXPECT_EQ(log.text(), "web console not started: a password is required to listen on "
                          "0.0.0.0:7580\n");
    EXPECT_EQ(certificatesAskedFor, 0);

    WebListener withPassword(WebListenerOptions{});
    EXPECT_TRUE(withPassword.listen({{0, 0, 0, 0}, 0}, true, madeForTheBox));
    EXPECT_NE(withPassword.port(), std::nullopt);
}

// A taken port must give one log line naming the address and no listening port.
TEST(WebListenerStart, APortInUseIsOneLogLineAndNoListener) {
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    test::LogCapture log;
    WebListener listener(WebListenerOptions{});
    EXPECT_FALSE(listener.listen({{127, 0, 0, 1}, occupant.serverPort()}, false));
    EXPECT_EQ(listener.port(), std::nullopt);
    const std::string lines = log.text();
    EXPECT_THAT(lines, HasSubstr("web console not started: cannot listen on 127.0.0.1:" +
                                 std::to_string(occupant.serverPort()) + ": "));
    // Counting newlines checks that exactly one line was logged.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1);
}

} // namespace
} // namespace precivox
