/*
 * Serves the screens' HTTP routes: the root page and its assets built into the Qt resources, an
 * idle page, and /check. /check reads barcode and terminal from the query, refuses a terminal
 * bound to another address, then queues the price on CheckQueue and answers once it is priced.
 * Every answer and refusal is either an HTML page or JSON, chosen by the Accept header. Price
 * answers carry no-store so that no cached price is shown again.
 */
#include "ScreensRoutes.h"

#include "CheckQueue.h"
#include "IntegerText.h"
#include "Latin1.h"
#include "Protocol.h"
#include "SessionCore.h"
#include "WebListener.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <optional>

namespace precivox {

namespace {

using Method = QHttpServerRequest::Method;

// A resource missing from the build raises std::logic_error.
QByteArray resource(const QString& name) {
    QFile file(":/screens/" + name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::logic_error("the screens' " + name.toStdString() + " is not built in");
    return file.readAll();
}

// Escaped so that a product's description or a reason cannot add markup to the page.
QByteArray html(const std::string& utf8) {
    return QString::fromStdString(utf8).toHtmlEscaped().toUtf8();
}

// A page for a device that shows what it fetches: large type from the screens' own
// stylesheet, no script.
WebResponse page(const QByteArray& kind, const QByteArray& body,
                 HttpStatus status = HttpStatus::Ok) {
    return WebResponse::page("<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n"
                             "<meta charset=\"utf-8\">\n"
                             "<meta name=\"viewport\" content=\"width=device-width, "
                             "initial-scale=1\">\n<title>Precivox</title>\n"
                             "<link rel=\"stylesheet\" href=\"/screen.css\">\n</head>\n"
                             "<body class=\"" +
                                 kind + "\">\n<main>\n" + body + "</main>\n</body>\n</html>\n",
                             status)
        .header("Cache-Control", "no-store");
}

// A request that gets no price, as the client asked for answers.
WebResponse refusal(bool json, HttpStatus status, const QString& pageText,
                    const std::string& reason) {
    if (json)
        return WebResponse::error(status, QString::fromStdString(reason))
            .header("Cache-Control", "no-store");
    // A refusal is a page of kind "refused", or an error with the reason as JSON.
    return page("refused",
                "<h1>" + pageText.toHtmlEscaped().toUtf8() + "</h1>\n<p>" + html(reason) + "</p>\n",
                status);
}

WebResponse busy(bool json) {
    // Retry-After: 1 asks the client to try again in one second.
    return refusal(json, HttpStatus::ServiceUnavailable, "Tente de novo",
                   "too many prices asked at once, try again")
        .header("Retry-After", "1");
}

bool wantsJson(const WebRequest& request) {
    // A substring test, so "application/json, text/html" also gets JSON.
    return request.header("Accept").contains("application/json");
}

struct AskedCheck {
    std::string barcode; // Latin-1
    int32_t terminal = kNoTerminal;
};

// The query's value of `name` as sent, percent-decoding undone: bytes, not yet text.
std::optional<QByteArray> queryValue(const WebRequest& request, const QString& name) {
    // An absent item gives nothing and an empty one gives an empty value. The value is taken still
    // encoded and decoded here, so the raw bytes reach the UTF-8 check: "caf%C3%A9" gives the
    // UTF-8 bytes of "café".
    const QUrlQuery query = request.query();
    if (!query.hasQueryItem(name))
        return std::nullopt;
    return QByteArray::fromPercentEncoding(
        query.queryItemValue(name, QUrl::FullyEncoded).toLatin1());
}

// The barcode and terminal asked, or the reason they cannot be.
std::variant<AskedCheck, std::string> askedCheck(const WebRequest& request) {
    AskedCheck asked;
    const auto barcode = queryValue(request, "barcode");
    // A missing barcode and "barcode=" are refused alike.
    if (!barcode || barcode->isEmpty())
        return std::string("barcode is missing");
    auto latin1 = utf8ToLatin1Exactly({barcode->constData(), std::size_t(barcode->size())});
    if (!latin1)
        return std::string("barcode has a character outside Latin-1");
    if (latin1->size() > kMaxLineLength)
        return "barcode is longer than " + std::to_string(kMaxLineLength) + " bytes";
    asked.barcode = std::move(*latin1);
    if (const auto terminal = queryValue(request, "terminal")) {
        // Anything that is not a decimal from 1 to INT32_MAX is refused, such as "terminal=",
        // "terminal=0" or "terminal=abc".
        const auto number =
            parseDecimal({terminal->constData(), std::size_t(terminal->size())}, INT32_MAX);
        if (!number || *number == 0)
            return std::string("terminal is not a number from 1 to 2147483647");
        asked.terminal = static_cast<int32_t>(*number);
    }
    return asked;
}

QJsonValue jsonText(bool present, const std::string& latin1) {
    // Without a price, description and price are JSON null.
    return present ? QJsonValue(QString::fromStdString(latin1ToUtf8(wireText(latin1))))
                   : QJsonValue(QJsonValue::Null);
}

// The answer a terminal got, word for word: its texts as its line carries them.
WebResponse checkAnswer(const ScanReport& report, bool json) {
    using Answer = ScanAnswers::Record::Answer;
    const auto& sent = report.sent;
    // An error, or no answer at all, is refused with 503.
    if (!report.error.empty() || sent.answer == Answer::none)
        return refusal(json, HttpStatus::ServiceUnavailable, "Consulta indisponível",
                       "the price cannot be looked up now");
    const bool priced = sent.answer == Answer::price;
    if (json)
        return WebResponse::json(
                   QJsonDocument(QJsonObject{
                       {"barcode", QString::fromStdString(latin1ToUtf8(report.barcode))},
                       {"answer", priced ? "PRICE" : "NOTFOUND"},
                       {"description", jsonText(priced, sent.description)},
                       {"price", jsonText(priced, sent.price)}}))
            .header("Cache-Control", "no-store");
    // A code not found is an answer, not a refusal, and keeps status 200.
    if (!priced)
        return page("notfound", "<h1>Produto não encontrado</h1>\n");
    return page("price", "<h1 class=\"description\">" +
                             html(latin1ToUtf8(wireText(sent.description))) +
                             "</h1>\n<p class=\"price\">" +
                             html(latin1ToUtf8(wireText(sent.price))) + "</p>\n");
}

RouteAnswer check(const ScreensSources& sources, const WebRequest& request) {
    const bool json = wantsJson(request);
    auto asked = askedCheck(request);
    if (const auto* reason = std::get_if<std::string>(&asked))
        return refusal(json, HttpStatus::BadRequest, "Código inválido", *reason);
    const std::string barcode = std::get<AskedCheck>(asked).barcode;
    const int32_t terminal = std::get<AskedCheck>(asked).terminal;
    // Qt gives the IPv4 address in host order; CheckQueue and the allow-list take it in network
    // order.
    const uint32_t address = qToBigEndian(request.remoteAddress().toIPv4Address());
    // The binding is checked only when a terminal is named.
    if (terminal != kNoTerminal && !sources.core.admitsTerminal(terminal, address))
        return refusal(json, HttpStatus::Forbidden, "Terminal não permitido",
                       "terminal " + std::to_string(terminal) + " is bound to another address");
    // The answer is given later: the barcode and the other values are copied into the callback,
    // and the queue is reached through a pointer to sources.checks.
    return LaterAnswer{
        [checks = &sources.checks, address, terminal, barcode, json](LaterReply reply) {
            const bool waits = checks->ask(
                address, terminal, barcode,
                [give = reply.give, json](const ScanReport& report) {
                    give(checkAnswer(report, json));
                },
                reply.wanted);
            // The queue refused, so it holds nothing for this request and the 503 busy answer goes
            // at once.
            if (!waits)
                reply.give(busy(json));
        }};
}

void addAsset(WebListener& listener, const char* path, const char* name, const char* type) {
    listener.addRoute(Method::Get, path, [name, type](const WebRequest&) {
        // no-cache makes browsers revalidate the built-in assets instead of reusing them
        // unchecked.
        return WebResponse::content(type, resource(name)).header("Cache-Control", "no-cache");
    });
}

} // namespace

void addScreensRoutes(WebListener& listener, const ScreensSources& sources) {
    // The root page is the built-in index.html, served as it is.
    listener.addRoute(Method::Get, "/", [](const WebRequest&) {
        return WebResponse::page(resource("index.html")).header("Cache-Control", "no-cache");
    });
    listener.addRoute(Method::Get, "/check",
                      [sources](const WebRequest& request) { return check(sources, request); });
    listener.addRoute(Method::Get, "/idle", [](const WebRequest&) {
        return page("idle", "<h1>Consulte o preço aqui</h1>\n");
    });
    addAsset(listener, "/screen.css", "screen.css", "text/css; charset=utf-8");
    addAsset(listener, "/screen.js", "screen.js", "text/javascript; charset=utf-8");
}

} // namespace precivox
