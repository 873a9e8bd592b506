// A screens listener as the program wires it, over a terminal server of its own on loopback:
// screens over WebSocket beside terminals over TCP, prices asked by address.
#include "CheckQueue.h"
#include "LogCapture.h"
#include "RawHttpClient.h"
#include "ScreensListen.h"
#include "ScreensRoutes.h"
#include "TerminalConnection.h"
#include "TerminalServer.h"
#include "WebSocketTerminals.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QTest>
#include <deque>
#include <gtest/gtest.h>

namespace precivox {
namespace {

using namespace std::chrono_literals;
using test::RawHttpClient;

// Port 0 lets the system pick a free port; start() reads back the one chosen.
constexpr ListenAddress kLoopbackAnyPort{{127, 0, 0, 1}, 0};
constexpr int kPatienceMs = 5000;

// The pricing thread, played by the test: "1" has a price, "2" none, "9" fails.
struct FakePrices final : AskedPrices {
    // Returning nothing while tickRunning is set leaves the check waiting in the CheckQueue until
    // tickEnded(), which PricesWaitingAreBoundedPerAddress uses to fill the queue.
    std::optional<ScanReport> answerAsked(int32_t terminal, uint32_t, const std::string& barcode,
                                          std::chrono::steady_clock::time_point) override {
        if (tickRunning)
            return std::nullopt;
        ScanReport report;
        report.terminal = terminal;
        report.barcode = barcode;
        if (barcode == "9")
            report.error = "the database is away";
        else if (barcode == "2")
            report.sent.answer = ScanAnswers::Record::Answer::notFound;
        else {
            report.sent.answer = ScanAnswers::Record::Answer::price;
            // A Latin-1 byte, a tab and angle brackets: the page and the JSON must carry them as
            // UTF-8, with the tab shown as a space and the brackets escaped only in HTML.
            report.sent.description = "P\xC3O\tDE <QUEIJO>";
            report.sent.price = "4,99";
        }
        return report;
    }

    bool tickRunning = false;
};

// A screen: Qt's WebSocket client, its messages as they come.
class Screen {
public:
    // The origin goes in the handshake, none when empty; waiting for either connected or
    // disconnected lets a refused handshake return too, so callers check connected().
    explicit Screen(quint16 port, const QString& origin = {}) : socket_(origin) {
        QObject::connect(&socket_, &QWebSocket::textMessageReceived,
                         [this](const QString& message) { messages_.push_back(message); });
        QObject::connect(&socket_, &QWebSocket::connected, [this] { settled_ = true; });
        QObject::connect(&socket_, &QWebSocket::disconnected, [this] { settled_ = true; });
        socket_.open(QUrl(QString("ws://127.0.0.1:%1/socket").arg(port)));
        EXPECT_TRUE(QTest::qWaitFor([this] { return settled_; }, kPatienceMs));
    }

    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    void send(const QString& text) { socket_.sendTextMessage(text); }
    void sendBinary(const QByteArray& bytes) { socket_.sendBinaryMessage(bytes); }

    // The next message; "" when none comes.
    QString next() {
        // The slot queues messages as they arrive, so ones received before next() was called are
        // not lost.
        if (!QTest::qWaitFor([this] { return !messages_.empty(); }, kPatienceMs))
            return {};
        const QString message = messages_.front();
        messages_.pop_front();
        return message;
    }
    // The close code once the server has closed the connection; -1 when it does not.
    int closeCode() {
        // Waits until the socket leaves the connected state, whichever side closed it.
        if (!QTest::qWaitFor([this] { return !connected(); }, kPatienceMs))
            return -1;
        return socket_.closeCode();
    }

private:
    QWebSocket socket_;
    bool settled_ = false; // connected, or refused
    std::deque<QString> messages_;
};

// A terminal server on loopback with the screens listener wired over its session core, the test
// playing the pricing thread.
class ScreensListener : public ::testing::Test {
protected:
    void SetUp() override {
        // Loopback needs no proxy, and the system's would be looked up on a thread of Qt's.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        start({});
    }

    // Stops everything first, so a test can restart with its own session options; the server must
    // run before its session core is handed to the queue, the listener, the socket terminals and
    // the routes.
    void start(SessionOptions session) {
        stop();
        TerminalServerOptions options;
        options.endpoint = kLoopbackAnyPort;
        options.session = std::move(session);
        server = std::make_unique<TerminalServer>(std::move(options));
        server->tc_startserver();
        SessionCore& core = server->sessionCore();
        // Each turn of the queue is posted to the application's event loop, so it runs on this
        // thread while the test waits in qWaitFor.
        checks = std::make_unique<CheckQueue>(prices, [](std::function<void()> turn) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), turn, Qt::QueuedConnection);
        });
        listener = std::make_unique<WebListener>(screensListenerOptions(core));
        sockets = std::make_unique<WebSocketTerminals>(core);
        addScreensRoutes(*listener, {core, *checks});
        // Each upgraded socket is handed to the socket terminals, which own it from then on.
        listener->acceptWebSockets(
            [this](std::unique_ptr<QWebSocket> socket) { sockets->adopt(std::move(socket)); });
        // On failure the captured log shows why the listener could not bind.
        ASSERT_TRUE(listener->listen(kLoopbackAnyPort, false)) << log.text();
        port = *listener->port();
    }

    void TearDown() override { stop(); }

    // The sockets before the listener that handed them over, the server last.
    void stop() {
        sockets.reset();
        listener.reset();
        checks.reset();
        server.reset();
    }

    // A plain TCP terminal on the server's own port, from the given local address, already past
    // its HELLO; its answer is left for lineOf.
    std::unique_ptr<TerminalConnection> terminal(int32_t number, const char* from) {
        auto connection = std::make_unique<TerminalConnection>(
            "127.0.0.1", server->listeningPort(), std::chrono::milliseconds(kPatienceMs), from);
        connection->send("HELLO " + std::to_string(number) + "\n");
        return connection;
    }

    std::string lineOf(TerminalConnection& connection) {
        return connection.readLine(std::chrono::milliseconds(kPatienceMs)).line;
    }

    // A raw request with the Host header; when no answer comes, this yields a default-constructed
    // HttpAnswer.
    test::HttpAnswer get(const QByteArray& target, const QByteArray& headers = {},
                         const char* from = "127.0.0.1") {
        RawHttpClient client(port, from);
        client.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                    "\r\n" + headers + "\r\n");
        return client.answer().value_or(test::HttpAnswer{});
    }

    test::LogCapture log;
    FakePrices prices;
    std::unique_ptr<TerminalServer> server;
    std::unique_ptr<CheckQueue> checks;
    std::unique_ptr<WebListener> listener;
    std::unique_ptr<WebSocketTerminals> sockets;
    quint16 port = 0;
};

// Turns the event loop until the condition holds or patience runs out.
bool waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, kPatienceMs);
}

TEST_F(ScreensListener, AScreenIsATerminalWhoseTextIsUtf8) {
    Screen screen(port);
    ASSERT_TRUE(screen.connected());
    // A scan before HELLO is refused, and the connection stays open to say HELLO next.
    screen.send("SCAN 1");
    EXPECT_EQ(screen.next(), "ERROR hello first");
    screen.send("HELLO 3");
    EXPECT_EQ(screen.next(), "WELCOME 3");
    ASSERT_EQ(server->connectedTerminals().size(), 1u);
    EXPECT_EQ(server->connectedTerminals()[0].number, 3);

    screen.send("SCAN 7891317202644");
    // The CONFIG text arrives as UTF-8 and must reach the core's texts in Latin-1.
    screen.send("CONFIG 10.0.0.1\t\t\tPão de açúcar\t\t\t\t5");
    // A character outside Latin-1 is refused with an error line and never queued, so only the
    // first scan is waiting.
    screen.send("SCAN 1 €");
    EXPECT_EQ(screen.next(), "ERROR bad text");
    ASSERT_TRUE(waitFor([this] { return server->figures().scansWaiting == 1; }));
    const auto scan = server->sessionCore().takeScan();
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->barcode, "7891317202644");
    const auto config = server->sessionCore().takeConfig();
    ASSERT_TRUE(config);
    // The literal is split because the hex escape would otherwise swallow the following "ca" as
    // hex digits.
    EXPECT_STREQ(config->texts[0], "P\xE3o de a\xE7\xFA"
                                   "car");

    // The core's config goes back with a second text in Latin-1; the screen must receive both
    // texts converted to UTF-8 in one SETCONFIG line.
    TConfigTerminal sent = *config;
    sent.terminal = 3;
    std::strcpy(sent.texts[1], "Promo\xE7\xE3o");
    server->bMandaConfig(&sent);
    server->bSendProdPrice(3, "P\xC3O", 100, "4,99", 100);
    EXPECT_EQ(screen.next(), "SETCONFIG 10.0.0.1\t\t\tPão de açúcar\tPromoção\t\t\t5");
    EXPECT_EQ(screen.next(), "PRICE PÃO\t4,99");
    // Bytes the socket has written are reported to the core, down to zero for terminal 3.
    EXPECT_TRUE(waitFor([this] { return server->unsentBytes(3) == 0; }))
        << "what was written is told to the core";
}

TEST_F(ScreensListener, ClosesWhatNoLineCanBe) {
    // kMaxLineLength times é: twice that in UTF-8, yet exactly one line long in Latin-1.
    const QString longest(int(kMaxLineLength), QChar(0xE9));
    const struct {
        const char* name;
        QString text;
        QByteArray binary;
        int closeCode; // -1: stays open
    } cases[] = {
        {"the longest line, in accents", longest, {}, -1},
        {"a byte longer once in Latin-1", QString(int(kMaxLineLength) + 1, 'a'), {}, 1009},
        {"longer than Qt buffers", QString(3000, 'a'), {}, 1009},
        {"binary", {}, "SCAN 1", 1003},
    };
    // Text too long to be a line closes with 1009 (message too big) and binary with 1003
    // (unsupported data); a line that fits stays open and gets the core's answer to an unknown
    // command.
    for (const auto& c : cases) {
        Screen screen(port);
        screen.send("HELLO 4");
        ASSERT_EQ(screen.next(), "WELCOME 4") << c.name;
        if (c.binary.isEmpty())
            screen.send(c.text);
        else
            screen.sendBinary(c.binary);
        if (c.closeCode < 0) {
            EXPECT_EQ(screen.next(), "ERROR unknown command") << c.name;
            continue;
        }
        EXPECT_EQ(screen.closeCode(), c.closeCode) << c.name;
        // Closing the socket also removes the terminal from the core.
        EXPECT_TRUE(waitFor([this] { return server->connectedTerminals().empty(); })) << c.name;
    }
}

// The listener counts a socket's connection until it is gone, whoever closed it: more than
// its 64 per address, one after the other, all come in.
TEST_F(ScreensListener, ScreensGoneFreeTheirConnections) {
    // 66 screens, more than the 64 per address; the server closes the even ones after a binary
    // message, the client closes the odd ones as each Screen leaves scope, and each must free its
    // count for the next to connect.
    for (int i = 0; i < 66; ++i) {
        Screen screen(port);
        ASSERT_TRUE(screen.connected()) << "screen " << i;
        if (i % 2 == 0) {
            screen.sendBinary("x");
            ASSERT_EQ(screen.closeCode(), 1003) << "screen " << i;
        }
    }
    // The count must drop to zero once every socket is gone.
    EXPECT_TRUE(waitFor([this] { return sockets->connections() == 0; }));
}

// Number ownership over both transports together, whichever thread ends the older one.
TEST_F(ScreensListener, TheSameNumberIsReplacedFromItsAddressAndRefusedFromAnother) {
    Screen screen(port);
    screen.send("HELLO 5");
    ASSERT_EQ(screen.next(), "WELCOME 5");
    // A TCP terminal from another address asking for the same number is refused while the screen
    // keeps it.
    auto elsewhere = terminal(5, "127.0.0.2");
    EXPECT_EQ(lineOf(*elsewhere), "ERROR number in use");
    EXPECT_TRUE(screen.connected());

    // From the screen's own address the same number replaces it, and the server closes the screen.
    auto restarted = terminal(5, "127.0.0.1");
    EXPECT_EQ(lineOf(*restarted), "WELCOME 5");
    EXPECT_NE(screen.closeCode(), -1) << "the older connection is closed";

    // The other way round too: a new screen takes number 5 back and the TCP terminal is closed,
    // leaving one terminal.
    Screen again(port);
    again.send("HELLO 5");
    EXPECT_EQ(again.next(), "WELCOME 5");
    EXPECT_EQ(restarted->readLine(std::chrono::milliseconds(kPatienceMs)).status,
              TerminalConnection::Status::Closed);
    ASSERT_EQ(server->connectedTerminals().size(), 1u);
}

TEST_F(ScreensListener, ScreensWithoutHelloAreTimedOutByTheCore) {
    SessionOptions session;
    // 300 ms to say HELLO; a screen that never speaks is closed by the core's time-out.
    session.helloTimeout = 300ms;
    session.silentAfter = 1h; // no grace: the time-out alone
    start(session);
    Screen silent(port);
    ASSERT_TRUE(silent.connected());
    EXPECT_NE(silent.closeCode(), -1);
}

TEST_F(ScreensListener, ForeignOriginsAndAddressesLeftOutGetNoSocket) {
    // A foreign Origin is refused at the handshake, while the listener's own origin is accepted.
    Screen foreign(port, "http://evil.example");
    EXPECT_FALSE(foreign.connected());
    Screen own(port, QString("http://127.0.0.1:%1").arg(port));
    EXPECT_TRUE(own.connected());

    SessionOptions session;
    session.allowList = TerminalAllowList::parse({{"Permitidos", "10.0.0.0/8"}}).list;
    start(session);
    RawHttpClient outsider(port);
    outsider.send("GET /idle HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_FALSE(outsider.answer()) << "closed before a byte is answered";
}

TEST_F(ScreensListener, PricesAskedByAddressAsPageOrJson) {
    // Without an Accept header the price comes as an HTML page with its security headers and no
    // script.
    auto page = get("/check?barcode=1");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.header("x-content-type-options"), "nosniff");
    EXPECT_EQ(page.header("content-security-policy"), "default-src 'self'; frame-ancestors 'none'");
    EXPECT_TRUE(page.body.contains("PÃO DE &lt;QUEIJO&gt;</h1>")) << page.body.toStdString();
    EXPECT_TRUE(page.body.contains("4,99")) << page.body.toStdString();
    EXPECT_FALSE(page.body.contains("<script"));

    // With Accept: application/json the same price comes as JSON, and the terminal parameter does
    // not appear in it.
    auto json = get("/check?barcode=1&terminal=7", "Accept: application/json\r\n");
    EXPECT_EQ(json.status, 200);
    EXPECT_EQ(QJsonDocument::fromJson(json.body).object(),
              (QJsonObject{{"barcode", "1"},
                           {"answer", "PRICE"},
                           {"description", "PÃO DE <QUEIJO>"},
                           {"price", "4,99"}}));
    // Without a price, description and price are JSON null.
    EXPECT_EQ(QJsonDocument::fromJson(get("/check?barcode=2", "Accept: application/json\r\n").body)
                  .object(),
              (QJsonObject{{"barcode", "2"},
                           {"answer", "NOTFOUND"},
                           {"description", QJsonValue()},
                           {"price", QJsonValue()}}));
    EXPECT_TRUE(get("/check?barcode=2").body.contains("Produto não encontrado"));
    // A failing lookup answers 503 with an unavailable page.
    auto failed = get("/check?barcode=9");
    EXPECT_EQ(failed.status, 503);
    EXPECT_TRUE(failed.body.contains("Consulta indisponível"));
    // /idle serves the page shown while nothing is being asked.
    EXPECT_TRUE(get("/idle").body.contains("Consulte o preço aqui"));
}

TEST_F(ScreensListener, RefusesPricesThatCannotBeAsked) {
    SessionOptions session;
    session.allowList = TerminalAllowList::parse({{"7", "127.0.0.9"}}).list;
    start(session);
    // One digit beyond the longest line.
    const QByteArray tooLong = "/check?barcode=" + QByteArray(int(kMaxLineLength) + 1, '1');
    const struct {
        const char* name;
        QByteArray target;
        int status;
    } cases[] = {
        {"no barcode", "/check", 400},
        {"an empty barcode", "/check?barcode=", 400},
        {"beyond Latin-1", "/check?barcode=1%E2%82%AC", 400},
        {"not UTF-8", "/check?barcode=1%E9", 400},
        {"too long", tooLong, 400},
        {"a terminal that is no number", "/check?barcode=1&terminal=x", 400},
        {"terminal 0", "/check?barcode=1&terminal=0", 400},
        {"a terminal bound elsewhere", "/check?barcode=1&terminal=7", 403},
        {"an accent is Latin-1", "/check?barcode=%C3%A9", 200},
        {"the console", "/api/status", 404},
        {"the metrics", "/metrics", 404},
        {"a socket without its upgrade", "/socket", 404},
    };
    // Parameters no line could carry get 400 and a terminal bound elsewhere gets 403; the console,
    // the metrics and a socket request without its upgrade are not served here (404). Every
    // answer, error or not, carries nosniff.
    for (const auto& c : cases) {
        const auto answer = get(c.target, "Accept: application/json\r\n");
        EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body.toStdString();
        EXPECT_EQ(answer.header("x-content-type-options"), "nosniff") << c.name;
    }
    EXPECT_EQ(get("/check?barcode=1&terminal=7", {}, "127.0.0.9").status, 200);
}

TEST_F(ScreensListener, PricesWaitingAreBoundedPerAddress) {
    // While the pricing tick runs, checks wait instead of being answered.
    prices.tickRunning = true;
    const QByteArray request =
        "GET /check?barcode=1 HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n";
    std::vector<std::unique_ptr<RawHttpClient>> waiting;
    // Exactly the per-address limit of checks, each on its own connection.
    for (std::size_t i = 0; i < checks->limits().perAddress; ++i) {
        waiting.push_back(std::make_unique<RawHttpClient>(port));
        waiting.back()->send(request);
    }
    // Once all of them are queued, the next check is refused with 503 and Retry-After: 1.
    ASSERT_TRUE(waitFor([this] { return checks->waiting() == checks->limits().perAddress; }));
    const auto refused = get("/check?barcode=1");
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.header("retry-after"), "1");
    prices.tickRunning = false;
    // Ending the tick answers every waiting check.
    checks->tickEnded();
    for (auto& client : waiting)
        EXPECT_EQ(client->answer().value_or(test::HttpAnswer{}).status, 200);
}

} // namespace
} // namespace precivox
