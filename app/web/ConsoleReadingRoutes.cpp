#include "ConsoleAccess.h"
#include "ConsoleGuards.h"
#include "ConsoleJson.h"
#include "ConsoleOperations.h"
#include "ConsoleRoutes.h"
#include "IntegerText.h"
#include "ListenAddress.h"
#include "ServiceActivity.h"
#include "ServiceHealth.h"
#include "TerminalServerStatus.h"
#include "Version.h"
#include "WebListener.h"

#include <QJsonDocument>
#include <limits>

namespace precivox {

namespace {

// Rows of a list asked at once: the scans, the unknown barcodes.
constexpr int kDefaultRows = 100;
constexpr int kMostRows = 1000;

using Method = QHttpServerRequest::Method;

QJsonValue nullable(const std::optional<std::string>& text) {
    return text ? QJsonValue(QString::fromStdString(*text)) : QJsonValue(QJsonValue::Null);
}

QJsonObject statusJson(const ConsoleSources& sources, const std::string& token) {
    const auto figures = sources.server.figures();
    const auto database = sources.health.database();
    const auto& activity = sources.activity;
    return {{"version", kVersionNumber},
            {"started", timeJson(sources.started)},
            {"csrf", QString::fromStdString(token)},
            {"terminals", static_cast<qint64>(figures.connected)},
            {"database",
             QJsonObject{{"up", database.up}, {"last_error", nullable(database.lastError)}}},
            {"scans",
             QJsonObject{{"price", static_cast<qint64>(activity.scans(ScanResult::price))},
                         {"notfound", static_cast<qint64>(activity.scans(ScanResult::notfound))},
                         {"error", static_cast<qint64>(activity.scans(ScanResult::error))},
                         {"dropped", static_cast<qint64>(figures.scansDropped)}}},
            {"discount_table", discountTableJson(sources.form.pricing())},
            {"answering", sources.answerImmediately ? "immediate" : "per-tick"}};
}

QJsonArray terminalsJson(const ConsoleSources& sources) {
    QJsonArray list;
    for (const auto& terminal : sources.server.connectedTerminals()) {
        const auto last = sources.activity.lastScanOf(terminal.number);
        list.append(QJsonObject{
            {"number", terminal.number},
            {"address", QString::fromStdString(formatIpv4(terminal.address))},
            {"connected_since", timeJson(terminal.since)},
            {"last_scan", last ? QJsonValue(lastScanJson(*last)) : QJsonValue(QJsonValue::Null)}});
    }
    return list;
}

int limitOf(const WebRequest& request) {
    const QString given = request.query().queryItemValue("limit");
    if (given.isEmpty())
        return kDefaultRows;
    bool number = false;
    const int limit = given.toInt(&number);
    if (!number || limit < 1)
        throw HttpError(HttpStatus::BadRequest, "limit: not a whole number from 1 to 1000");
    return std::min(limit, kMostRows);
}

std::size_t offsetOf(const WebRequest& request) {
    const std::string given = request.query().queryItemValue("offset").toStdString();
    if (given.empty())
        return 0;
    const auto offset = parseDecimal(given, std::numeric_limits<uint32_t>::max());
    if (!offset)
        throw HttpError(HttpStatus::BadRequest, "offset: not a whole number of 0 or more");
    return static_cast<std::size_t>(*offset);
}

WebResponse json(const QJsonArray& array) {
    return WebResponse::json(QJsonDocument(array));
}

} // namespace

void addConsoleReadingRoutes(WebListener& listener, const ConsoleSources& sources) {
    listener.addRoute(Method::Get, "/api/status", [sources](const WebRequest& request) {
        requireSession(sources.access, request);
        return WebResponse::json(
            QJsonDocument(statusJson(sources, *sources.access.token(request))));
    });
    listener.addRoute(Method::Get, "/api/terminals", [sources](const WebRequest& request) {
        requireSession(sources.access, request);
        return json(terminalsJson(sources));
    });
    listener.addRoute(Method::Get, "/api/scans", [sources](const WebRequest& request) {
        requireSession(sources.access, request);
        QJsonArray list;
        for (const auto& scan : sources.activity.lastScans(limitOf(request)))
            list.append(feedScanJson(scan));
        return json(list);
    });
    listener.addRoute(Method::Get, "/api/unknown-barcodes", [sources](const WebRequest& request) {
        requireSession(sources.access, request);
        const auto rows =
            sources.activity.unknownBarcodes().mostScanned(offsetOf(request), limitOf(request));
        return json(unknownBarcodesJson(rows));
    });
    listener.addRoute(
        Method::Get, "/api/unknown-barcodes.csv", [sources](const WebRequest& request) {
            requireSession(sources.access, request);
            return WebResponse::content(
                       "text/csv; charset=utf-8",
                       unknownBarcodesCsv(sources.activity.unknownBarcodes().mostScanned()))
                .header("Content-Disposition",
                        "attachment; filename=\"precivox-unknown-barcodes.csv\"");
        });
}

} // namespace precivox
