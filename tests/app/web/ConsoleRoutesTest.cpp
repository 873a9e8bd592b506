/*
 * Drives the console's HTTP API, its page and the machines' health paths end to end, over a real
 * listener on loopback, with requests written as raw HTTP text. The fixture builds one
 * `ServiceHealth` over fake terminal and database sources and a real `ServiceActivity`. `start()`
 * rebuilds the access rules and listener, so a test can switch on a password or immediate
 * answering midway. `FakeOperations` stands in for the main window and records every configuration
 * asked for or sent and every discount table chosen. Tests then cover sessions, CSRF tokens,
 * waiting during a tick, the JSON and CSV shapes and input refusals.
 */
#include "ConsoleRoutes.h"

#include "ConsoleAccess.h"
#include "ConsoleOperations.h"
#include "Errors.h"
#include "Exposition.h"
#include "FakeServiceSources.h"
#include "HealthRoutes.h"
#include "LogCapture.h"
#include "RawHttpClient.h"
#include "ServiceActivity.h"
#include "ServiceHealth.h"
#include "Version.h"
#include "WebListener.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <arpa/inet.h>
#include <cstring>
#include <gmock/gmock.h>
#include <map>
#include <memory>
#include <set>

namespace precivox {
namespace {

using namespace std::chrono;
using test::HttpAnswer;
using test::RawHttpClient;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The 42 ms make every timestamp show milliseconds: kStarted prints as 2024-03-05T14:07:09.042Z,
// and kStarted + 90s as 14:08:39.042Z.
const system_clock::time_point kStarted = sys_days{year{2024} / 3 / 5} + 14h + 7min + 9s + 42ms;

// The main window's behaviour as the console reaches it: the tables its dialog lists, the
// terminals connected, and what the console asked of them.
class FakeOperations : public ConsoleOperations {
public:
    // Setting databaseAway makes listing fail with a `DatabaseError`; the routes turn that into a
    // 503 whose error starts "the database did not answer:".
    std::vector<DiscountTableRow> discountTables() override {
        if (databaseAway)
            throw DatabaseError("Lost connection to server during query");
        return tables;
    }
    void chooseDiscountTable(const DiscountTableRow& table) override {
        // Choosing writes into `state`, which tests read back through tableChosen() and
        // FTabelaDesconto().
        state.chooseTable(table.tabela_desconto_id, table.descricao);
    }
    void backToDefaultDiscountTable() override { state.backToBranchDefault(); }
    bool requestConfiguration(int32_t terminal) override {
        // Only terminals in `connected` succeed; false makes the route answer 404 "terminal N is
        // not connected" and nothing is recorded in `asked`.
        if (!connected.contains(terminal))
            return false;
        asked.push_back(terminal);
        return true;
    }
    bool sendConfiguration(int32_t terminal, const TerminalConfiguration& configuration) override {
        // As with requests, only a connected terminal's configuration is recorded in `sent`, keyed
        // by terminal number.
        if (!connected.contains(terminal))
            return false;
        sent.emplace(terminal, configuration);
        return true;
    }
    // While true, the routes answer changes and the table list with 503 and Retry-After: 1, and
    // call none of the methods that change things.
    bool tickRunning() const override { return tick; }
    const PricingState& pricing() const override { return state; }

    // Only ids 1 and 6 exist, so a PUT of id 4 is refused as not in the list.
    std::vector<DiscountTableRow> tables{{1, "PADR\xC3O", "N"}, {6, "FUNCION\xC1RIOS", "N"}};
    // Terminal 5 is the only one connected; 99 is used as the unconnected one.
    std::set<int32_t> connected{5};
    bool databaseAway = false;
    bool tick = false;
    PricingState state;
    std::vector<int32_t> asked;
    std::map<int32_t, TerminalConfiguration> sent;
};

// Only a price answer carries a description and a price, so `/api/scans` shows "ARROZ" for price
// scans alone.
ScanReport scan(int32_t terminal, std::string barcode, ScanAnswers::Record::Answer answer,
                system_clock::time_point at) {
    ScanReport report;
    report.at = at;
    report.terminal = terminal;
    report.barcode = std::move(barcode);
    report.sent.answer = answer;
    if (answer == ScanAnswers::Record::Answer::price) {
        report.sent.description = "ARROZ";
        report.sent.price = "22,50";
    }
    return report;
}

constexpr auto kPrice = ScanAnswers::Record::Answer::price;
constexpr auto kNotFound = ScanAnswers::Record::Answer::notFound;
constexpr auto kNone = ScanAnswers::Record::Answer::none;

// A body the configuration route accepts, with four texts and a display time of 15.
constexpr const char* kConfiguration =
    R"({"server": "10.0.0.1", "client": "10.0.0.50", "mask": "255.255.255.0",
        "texts": ["OFERTA", "DO", "DIA", "AÇOUGUE"], "display_time": 15})";

// Every path of the console's API, with a body that would be taken.
struct ApiRequest {
    const char* method;
    const char* target;
    const char* body;
    // Marks the paths that need the CSRF token and that wait while a tick runs.
    bool changes;
};
// Every API path with a usable body, so loops over it can prove a rule holds for all of them.
const ApiRequest kApi[] = {
    {"GET", "/api/status", nullptr, false},
    {"GET", "/api/terminals", nullptr, false},
    {"GET", "/api/scans", nullptr, false},
    {"GET", "/api/unknown-barcodes", nullptr, false},
    {"GET", "/api/unknown-barcodes.csv", nullptr, false},
    {"GET", "/api/terminals/5/config", nullptr, false},
    {"GET", "/api/discount-tables", nullptr, false},
    {"POST", "/api/terminals/5/config/request", nullptr, true},
    {"POST", "/api/terminals/5/config", kConfiguration, true},
    {"PUT", "/api/discount-table", R"({"id": 6})", true},
    {"DELETE", "/api/discount-table", nullptr, true},
};

std::string describe(const ApiRequest& request) {
    return std::string(request.method) + " " + request.target;
}

// The console's and the machines' routes on a listener on loopback, over fakes of the
// window's behaviour, the terminal server and the database probe; the activity is real.
class ConsoleRoutes : public ::testing::Test {
protected:
    // Health is built before start(), because start() passes it to both route sets; the database
    // starts up so readiness holds by default.
    void SetUp() override {
        unsetenv("NOTIFY_SOCKET"); // systemd hears nothing of this health
        // failedStatements is read through a lambda at each call, so a test can change the field
        // later and see it in /metrics.
        health = std::make_unique<ServiceHealth>(
            ServiceHealth::Sources{terminals, [this] { return failedStatements; }, activity},
            std::make_unique<test::FakeDatabaseStatus>(database));
        database.up = true;
        start();
    }

    // The old listener is dropped before the access it was built over is replaced. Port 0 lets the
    // system pick a free port, which is read back for the requests; no password means no sign-in
    // is needed.
    void start(std::optional<WebPasswordHash> password = std::nullopt,
               bool answerImmediately = false) {
        listener.reset();
        access = std::make_unique<ConsoleAccess>(std::move(password), [] {});
        listener = std::make_unique<WebListener>();
        addHealthRoutes(*listener, *health);
        addConsoleRoutes(
            *listener, {*access, form, terminals, activity, *health, kStarted, answerImmediately});
        ASSERT_TRUE(listener->listen({{127, 0, 0, 1}, 0}, access->passwordRequired()));
        port = *listener->port();
    }

    // Builds the request by hand: a Host line, the caller's headers, then, for anything but GET, a
    // JSON content type and a Content-Length of the body's length (0 when there is no body). No
    // answer gives an empty `HttpAnswer`, so status checks fail rather than crash.
    HttpAnswer request(const QByteArray& method, const QByteArray& target,
                       const char* body = nullptr, const QByteArray& headers = {}) {
        QByteArray text = method + " " + target +
                          " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n" +
                          headers;
        if (method != "GET")
            text += "Content-Type: application/json\r\nContent-Length: " +
                    QByteArray::number(qstrlen(body)) + "\r\n";
        text += QByteArray("\r\n") + body;
        RawHttpClient client(port);
        client.send(text);
        return client.answer().value_or(HttpAnswer{});
    }
    HttpAnswer get(const QByteArray& target, const QByteArray& headers = {}) {
        return request("GET", target, nullptr, headers);
    }
    HttpAnswer call(const ApiRequest& api, const QByteArray& headers) {
        return request(api.method, api.target, api.body, headers);
    }
    // A change with the console's token.
    HttpAnswer change(const QByteArray& method, const QByteArray& target,
                      const char* body = nullptr) {
        // Fetches a fresh token from /api/status for each change, using no session cookie.
        return request(method, target, body, "X-CSRF-Token: " + token() + "\r\n");
    }
    QByteArray token(const QByteArray& headers = {}) {
        // The token is the "csrf" field of the status answer; an unreadable answer gives an empty
        // token.
        return json(get("/api/status", headers))["csrf"].toString().toUtf8();
    }

    static QJsonValue json(const HttpAnswer& answer) {
        const QJsonDocument document = QJsonDocument::fromJson(answer.body);
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    }
    static std::string compact(const QJsonValue& value) {
        const QJsonDocument document =
            value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
        return document.toJson(QJsonDocument::Compact).toStdString();
    }
    // The JSON as the contract writes it, spelled as compact() spells it.
    static std::string expected(const std::string& json) {
        return compact(json.starts_with('[')
                           ? QJsonValue(QJsonDocument::fromJson(json.c_str()).array())
                           : QJsonValue(QJsonDocument::fromJson(json.c_str()).object()));
    }
    static std::string error(const HttpAnswer& answer) { return text(json(answer)["error"]); }
    static std::string text(const QJsonValue& value) { return value.toString().toStdString(); }

    test::LogCapture log;
    FakeOperations form;
    test::FakeTerminalStatus terminals;
    DatabaseProbeReport database;
    std::uint64_t failedStatements = 0;
    ServiceActivity activity{kVersionNumber};
    std::unique_ptr<ServiceHealth> health;
    std::unique_ptr<ConsoleAccess> access;
    std::unique_ptr<WebListener> listener;
    quint16 port = 0;
};

TEST_F(ConsoleRoutes, WithAPasswordEveryApiPathNeedsASessionAndTheMachinesPathsNone) {
    // With a password, a made-up session cookie is refused with 401 on every API path, and nothing
    // reaches the window. The sign-in page at "/" and the machines' paths stay open.
    start(WebPasswordHash::of("senha do console"));
    for (const auto& api : kApi) {
        const HttpAnswer refused = call(api, "Cookie: precivox_session=made-up\r\n");
        EXPECT_EQ(refused.status, 401) << describe(api);
        EXPECT_EQ(error(refused), "sign in first") << describe(api);
    }
    EXPECT_TRUE(form.asked.empty() && form.sent.empty() && !form.state.tableChosen());
    const HttpAnswer loginForm = get("/");
    EXPECT_EQ(loginForm.status, 200);
    EXPECT_THAT(loginForm.body.toStdString(), HasSubstr(R"(action="/login")"));
    for (const char* path : {"/livez", "/readyz", "/metrics"})
        EXPECT_EQ(get(path).status, 200) << path;

    const HttpAnswer signedIn = request("POST", "/login", "password=senha+do+console",
                                        "Content-Type: application/x-www-form-urlencoded\r\n");
    ASSERT_EQ(signedIn.status, 303);
    // Only the cookie's name=value part, before its first ';', is sent back.
    const QByteArray cookie =
        "Cookie: " + signedIn.header("set-cookie").split(';').front() + "\r\n";
    for (const auto& api : kApi) {
        if (api.changes)
            continue;
        // 404 is allowed because terminal 5 has sent no configuration yet.
        EXPECT_THAT(call(api, cookie).status, ::testing::AnyOf(200, 404)) << describe(api);
    }
    // The token must be fetched with the session cookie, since /api/status itself needs a session
    // here.
    const QByteArray withToken = cookie + "X-CSRF-Token: " + token(cookie) + "\r\n";
    EXPECT_EQ(request("PUT", "/api/discount-table", R"({"id": 6})", withToken).status, 200);
    EXPECT_TRUE(form.state.tableChosen());
}

TEST_F(ConsoleRoutes, AChangeWithoutItsTokenIsRefusedAndChangesNothing) {
    // Each change is tried with no token header, an empty token and a real token with an extra 'x'
    // in front; all three are refused with 403.
    for (const auto& api : kApi) {
        if (!api.changes)
            continue;
        for (const QByteArray& header : {QByteArray(), "X-CSRF-Token: \r\n" + QByteArray(),
                                         "X-CSRF-Token: x" + token() + "\r\n"}) {
            const HttpAnswer refused = call(api, header);
            EXPECT_EQ(refused.status, 403) << describe(api) << " with " << header.toStdString();
            EXPECT_EQ(error(refused), "X-CSRF-Token is missing or wrong");
        }
    }
    EXPECT_TRUE(form.asked.empty());
    EXPECT_TRUE(form.sent.empty());
    EXPECT_FALSE(form.state.tableChosen());
}

TEST_F(ConsoleRoutes, WhileATickRunsChangesAndTheTableListWaitAndReadsGoOn) {
    const QByteArray withToken = "X-CSRF-Token: " + token() + "\r\n";
    form.tick = true;
    for (const auto& api : kApi) {
        const HttpAnswer answer = call(api, withToken);
        // The table list waits along with the changes, because it reads from the database through
        // the window.
        const bool waits = api.changes || api.target == std::string("/api/discount-tables");
        if (waits) {
            EXPECT_EQ(answer.status, 503) << describe(api);
            EXPECT_EQ(answer.header("retry-after"), "1") << describe(api);
        } else {
            EXPECT_THAT(answer.status, ::testing::AnyOf(200, 404)) << describe(api);
        }
    }
    EXPECT_TRUE(form.asked.empty() && form.sent.empty() && !form.state.tableChosen());

    form.tick = false;
    // Once the tick ends, the same token works: configuration requests and sends answer 202,
    // discount table changes 200.
    for (const auto& api : kApi) {
        if (!api.changes)
            continue;
        EXPECT_THAT(call(api, withToken).status, ::testing::AnyOf(200, 202)) << describe(api);
    }
}

TEST_F(ConsoleRoutes, TheStatusTellsHowTheServiceIsDoing) {
    // Four scans give price 2, notfound 1 and error 1; the `none` answer counts as an error, and
    // dropped comes from the terminal server's figures.
    terminals.numbers.connected = 2;
    terminals.numbers.scansDropped = 4;
    for (auto answer : {kPrice, kPrice, kNotFound, kNone})
        activity.scanReported(scan(5, "789", answer, kStarted));
    // Remembering branch default 1 gives id 1, no description and chosen false, since nothing was
    // picked from the list.
    form.state.rememberBranchDefault(1);
    database.up = false;
    database.lastError = "Can't connect to server on '127.0.0.1' (111)";

    const QJsonObject status = json(get("/api/status")).toObject();
    // The token's value differs from one run to the next, so only its length is checked and it is
    // removed before comparing.
    EXPECT_EQ(status["csrf"].toString().size(), 32) << "the console's token";
    QJsonObject rest = status;
    rest.remove("csrf");
    EXPECT_EQ(compact(rest), expected(std::string(R"({"version": ")") + kVersionNumber +
                                      R"j(", "started": "2024-03-05T14:07:09.042Z", "terminals": 2,
                      "database": {"up": false,
                                   "last_error": "Can't connect to server on '127.0.0.1' (111)"},
                      "scans": {"price": 2, "notfound": 1, "error": 1, "dropped": 4},
                      "discount_table": {"id": 1, "description": null, "chosen": false},
                      "answering": "per-tick", "history_days": 0})j"));

    database.up = true;
    database.lastError.reset();
    // Restarting with immediate answering changes "answering" from "per-tick" to "immediate".
    start(std::nullopt, true);
    const QJsonObject immediate = json(get("/api/status")).toObject();
    EXPECT_EQ(compact(immediate["database"]),
              expected(std::string(R"({"up": true, "last_error": null})")));
    EXPECT_EQ(text(immediate["answering"]), "immediate");
}

TEST_F(ConsoleRoutes, TerminalsComeInTheServersOrderWithTheirLastScans) {
    terminals.list = {{7, htonl(0x7F000004), kStarted}, {3, htonl(0x0A000009), kStarted + 90s}};
    activity.scanReported(scan(3, "7891317202644", kPrice, kStarted + 2min));
    // Terminal 9's scan is not shown, because only terminals the server lists appear.
    activity.scanReported(scan(9, "789", kNotFound, kStarted + 3min)); // gone since
    EXPECT_EQ(compact(json(get("/api/terminals"))), expected(std::string(R"([
                  {"number": 7, "address": "127.0.0.4",
                   "connected_since": "2024-03-05T14:07:09.042Z", "last_scan": null},
                  {"number": 3, "address": "10.0.0.9",
                   "connected_since": "2024-03-05T14:08:39.042Z",
                   "last_scan": {"at": "2024-03-05T14:09:09.042Z",
                                 "barcode": "7891317202644", "answer": "PRICE"}}])")));
}

// The barcodes of the answers to a list's request, in order.
std::vector<std::string> barcodes(const QJsonValue& list) {
    std::vector<std::string> found;
    for (const auto& row : list.toArray())
        found.push_back(row.toObject()["barcode"].toString().toStdString());
    return found;
}

TEST_F(ConsoleRoutes, ScansComeNewestFirstUpToTheirLimit) {
    // Three scans one second apart: newest first gives 3, 2, 1, and limit=2 keeps the two newest.
    for (int i = 1; i <= 3; ++i)
        activity.scanReported(scan(5, std::to_string(i), kPrice, kStarted + seconds(i)));
    EXPECT_THAT(barcodes(json(get("/api/scans"))), ElementsAre("3", "2", "1"));
    EXPECT_THAT(barcodes(json(get("/api/scans?limit=2"))), ElementsAre("3", "2"));
    EXPECT_EQ(text(json(get("/api/scans"))[0]["description"]), "ARROZ");
    // Zero, negative, text and fractional limits each get a 400 whose error names the field.
    for (const char* limit : {"0", "-1", "abc", "1.5"}) {
        const HttpAnswer refused = get(QByteArray("/api/scans?limit=") + limit);
        EXPECT_EQ(refused.status, 400) << limit;
        EXPECT_THAT(error(refused), StartsWith("limit:")) << limit;
    }
}

TEST_F(ConsoleRoutes, UnknownBarcodesComeByPagesAndAllOfThemAsCsv) {
    // The same barcode from terminals 5, 6 and 5 counts as 3, with each terminal listed once as
    // [6, 5]. The price scan is left out of the list.
    for (int32_t terminal : {5, 6, 5})
        activity.scanReported(scan(terminal, "=1+1", kNotFound, kStarted));
    activity.scanReported(scan(5, "7895555123457", kNotFound, kStarted + 1s));
    activity.scanReported(scan(5, "7891317202644", kPrice, kStarted + 2s));
    EXPECT_EQ(compact(json(get("/api/unknown-barcodes"))), expected(std::string(R"([
                  {"barcode": "=1+1", "count": 3, "terminals": [6, 5],
                   "first_seen": "2024-03-05T14:07:09.042Z",
                   "last_seen": "2024-03-05T14:07:09.042Z"},
                  {"barcode": "7895555123457", "count": 1, "terminals": [5],
                   "first_seen": "2024-03-05T14:07:10.042Z",
                   "last_seen": "2024-03-05T14:07:10.042Z"}])")));
    EXPECT_THAT(barcodes(json(get("/api/unknown-barcodes?limit=1&offset=1"))),
                ElementsAre("7895555123457"));
    // An offset at the end of the two barcodes gives an empty page, not an error.
    EXPECT_THAT(barcodes(json(get("/api/unknown-barcodes?offset=2"))), ElementsAre());
    for (const char* query : {"limit=0", "limit=x", "offset=-1", "offset=1.5"}) {
        const HttpAnswer refused = get(QByteArray("/api/unknown-barcodes?") + query);
        EXPECT_EQ(refused.status, 400) << query;
        // The field's name is the query's text before '=', as in "offset" from "offset=-1".
        const std::string field(query, std::strchr(query, '='));
        EXPECT_THAT(error(refused), StartsWith(field + ":")) << query;
    }

    // With 1000 more, 1002 barcodes are unknown; a JSON page returns 1000 even when the limit asks
    // for 5000, while the CSV holds all of them.
    for (int i = 0; i < 1000; ++i)
        activity.scanReported(scan(7, "x" + std::to_string(i), kNotFound, kStarted + 1min));
    EXPECT_EQ(json(get("/api/unknown-barcodes?limit=5000")).toArray().size(), 1000);
    const HttpAnswer csv = get("/api/unknown-barcodes.csv");
    EXPECT_EQ(csv.status, 200);
    EXPECT_EQ(csv.header("content-type"), "text/csv; charset=utf-8");
    EXPECT_EQ(csv.header("content-disposition"),
              R"(attachment; filename="precivox-unknown-barcodes.csv")");
    // 1 header line plus 1002 rows, each ending in CRLF.
    EXPECT_EQ(csv.body.count("\r\n"), 1 + 1002) << "a header and every barcode";
    // The barcode is written quoted with a leading apostrophe, as "'=1+1", and the terminals as
    // one space-separated field, "6 5".
    EXPECT_THAT(csv.body.toStdString(), HasSubstr("\r\n\"'=1+1\",3,\"6 5\","));
}

TEST_F(ConsoleRoutes, AConfigurationIsAskedForReadAndSentToConnectedTerminalsOnly) {
    // Asking for a configuration answers 202 and reaches the window; an unconnected number gives
    // 404, and so does a number that is not digits.
    EXPECT_EQ(change("POST", "/api/terminals/5/config/request").status, 202);
    EXPECT_THAT(form.asked, ElementsAre(5));
    const HttpAnswer notConnected = change("POST", "/api/terminals/99/config/request");
    EXPECT_EQ(notConnected.status, 404);
    EXPECT_EQ(error(notConnected), "terminal 99 is not connected");
    EXPECT_EQ(change("POST", "/api/terminals/five/config/request").status, 404);

    // Until the terminal replies, its configuration reads 404; a reply stored for terminal 5 does
    // not make terminal 6's readable.
    EXPECT_EQ(get("/api/terminals/5/config").status, 404) << "no reply yet";
    TerminalConfiguration reply;
    reply.server = "10.0.0.1";
    reply.texts = {"PROMO\xC3\x87\xC3\x83O", "DE", "HOJE", "LOJA"};
    reply.displayTime = 200;
    activity.configurationReceived(5, reply);
    const QJsonObject received = json(get("/api/terminals/5/config")).toObject();
    EXPECT_EQ(text(received["texts"][0]), "PROMOÇÃO");
    EXPECT_EQ(received["display_time"].toInt(), 200);
    EXPECT_TRUE(received["received_at"].isString());
    EXPECT_EQ(get("/api/terminals/6/config").status, 404);

    // A valid send answers 202 and reaches the window with its texts and display time as given.
    EXPECT_EQ(change("POST", "/api/terminals/5/config", kConfiguration).status, 202);
    ASSERT_TRUE(form.sent.contains(5));
    EXPECT_EQ(form.sent[5].texts[3], "A\xC3\x87OUGUE");
    EXPECT_EQ(form.sent[5].displayTime, 15);
    EXPECT_EQ(change("POST", "/api/terminals/99/config", kConfiguration).status, 404);
    // A 22-character client is refused with an error naming the field, and malformed JSON is
    // refused too. Only the one valid send is recorded.
    const HttpAnswer tooLong =
        change("POST", "/api/terminals/5/config",
               R"({"server": "10.0.0.1", "client": "1234567890123456789012", "mask": "",
                   "texts": ["", "", "", ""], "display_time": 1})");
    EXPECT_EQ(tooLong.status, 400);
    EXPECT_THAT(error(tooLong), StartsWith("client:"));
    EXPECT_EQ(change("POST", "/api/terminals/5/config", "{").status, 400);
    EXPECT_EQ(form.sent.size(), 1u);
}

TEST_F(ConsoleRoutes, TheDiscountTableIsChosenFromTheListAndPutBack) {
    EXPECT_EQ(compact(json(get("/api/discount-tables"))),
              expected(std::string(R"([{"id": 1, "description": "PADRÃO"},
                                      {"id": 6, "description": "FUNCIONÁRIOS"}])")));
    // An id that is not listed, an id given as a string and a missing id are each refused with an
    // error naming `id`. No table is chosen by them.
    for (const char* body : {R"({"id": 4})", R"({"id": "6"})", "{}"}) {
        const HttpAnswer refused = change("PUT", "/api/discount-table", body);
        EXPECT_EQ(refused.status, 400) << body;
        EXPECT_THAT(error(refused), StartsWith("id:")) << body;
    }
    EXPECT_FALSE(form.state.tableChosen());

    // Choosing answers with the table's id, description and chosen: true; DELETE goes back to the
    // branch default, which here is not known, so id and description are null.
    const HttpAnswer chosen = change("PUT", "/api/discount-table", R"({"id": 6})");
    EXPECT_EQ(chosen.status, 200);
    EXPECT_EQ(compact(json(chosen)),
              expected(std::string(R"({"id": 6, "description": "FUNCIONÁRIOS", "chosen": true})")));
    EXPECT_EQ(form.state.FTabelaDesconto(), 6);
    const HttpAnswer back = change("DELETE", "/api/discount-table");
    EXPECT_EQ(back.status, 200);
    EXPECT_EQ(compact(json(back)),
              expected(std::string(R"({"id": null, "description": null, "chosen": false})")));

    // With the database away, both the list and a choice fail with 503, and the earlier DELETE
    // leaves the table unchosen.
    form.databaseAway = true;
    for (const auto& answer :
         {get("/api/discount-tables"), change("PUT", "/api/discount-table", R"({"id": 6})")}) {
        EXPECT_EQ(answer.status, 503);
        EXPECT_THAT(error(answer), StartsWith("the database did not answer: Lost connection"));
    }
    EXPECT_FALSE(form.state.tableChosen());
}

TEST_F(ConsoleRoutes, TheMachinesPathsTellLivenessReadinessAndFigures) {
    const HttpAnswer live = get("/livez");
    EXPECT_EQ(live.status, 200);
    EXPECT_EQ(live.body, "ok\n");
    EXPECT_EQ(get("/readyz").body, "ok\n");
    // Readiness follows the terminal listener: when it is down, /readyz gives 503 with the reason
    // in its body.
    terminals.up = false;
    const HttpAnswer notReady = get("/readyz");
    EXPECT_EQ(notReady.status, 503);
    EXPECT_EQ(notReady.body, "not ready: the terminal listener is not up\n");

    terminals.numbers.connected = 2;
    // Values set after start() still show in the metrics, since the sources are read at each
    // request.
    failedStatements = 3;
    const HttpAnswer metrics = get("/metrics");
    EXPECT_EQ(metrics.status, 200);
    EXPECT_EQ(metrics.header("content-type"), kExpositionContentType);
    EXPECT_THAT(metrics.body.toStdString(), HasSubstr("\nprecivox_terminals_connected 2\n"));
    EXPECT_THAT(metrics.body.toStdString(), HasSubstr("\nprecivox_database_errors_total 3\n"));
}

TEST_F(ConsoleRoutes, ThePageAndItsAssetsAreServedByTheProgram) {
    const struct {
        const char* path;
        const char* type;
        const char* holds;
    } cases[] = {
        {"/", "text/html", "console.js"},
        {"/console.js", "text/javascript; charset=utf-8", "/api/status"},
        {"/console.css", "text/css; charset=utf-8", "{"},
    };
    for (const auto& c : cases) {
        const HttpAnswer answer = get(c.path);
        EXPECT_EQ(answer.status, 200) << c.path;
        EXPECT_THAT(answer.header("content-type").toStdString(), StartsWith(c.type)) << c.path;
        EXPECT_THAT(answer.body.toStdString(), HasSubstr(c.holds)) << c.path;
    }
    // The page may load only its own assets and cannot be framed by another page.
    EXPECT_EQ(get("/").header("content-security-policy"),
              "default-src 'self'; frame-ancestors 'none'");
}

} // namespace
} // namespace precivox
