/*
 * Registers the session-guarded JSON routes that read live state: status, connected terminals and
 * recent scans. Each handler calls requireSession first and then builds its answer from the
 * ConsoleSources captured in the lambda. Copying that struct copies only references and a pointer,
 * so every request sees the current state of the shared objects. Counters are cast to qint64 for
 * QJsonValue, and times go through timeJson.
 */
#include "ConsoleAccess.h"
#include "ConsoleGuards.h"
#include "ConsoleJson.h"
#include "ConsoleOperations.h"
#include "ConsoleQuery.h"
#include "ConsoleRoutes.h"
#include "History.h"
#include "ListenAddress.h"
#include "ServiceActivity.h"
#include "ServiceHealth.h"
#include "TerminalServerStatus.h"
#include "Version.h"
#include "WebListener.h"

#include <QJsonDocument>

namespace precivox {

namespace {

using Method = QHttpServerRequest::Method;

// An absent text becomes JSON null rather than an empty string.
QJsonValue nullable(const std::optional<std::string>& text) {
    return text ? QJsonValue(QString::fromStdString(*text)) : QJsonValue(QJsonValue::Null);
}

// The request's own session token is returned as "csrf". "history_days" is 0 when no history is
// kept (a null history pointer).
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
            {"answering", sources.answerImmediately ? "immediate" : "per-tick"},
            {"history_days", sources.history ? sources.history->days() : 0}};
}

// A terminal with no recorded scan gets last_scan null instead of an omitted key.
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

WebResponse json(const QJsonArray& array) {
    return WebResponse::json(QJsonDocument(array));
}

} // namespace

void addConsoleReadingRoutes(WebListener& listener, const ConsoleSources& sources) {
    listener.addRoute(Method::Get, "/api/status", [sources](const WebRequest& request) {
        // The token is dereferenced without a check, which relies on requireSession admitting only
        // requests that carry one.
        requireSession(sources.access, request);
        return WebResponse::json(
            QJsonDocument(statusJson(sources, *sources.access.token(request))));
    });
    listener.addRoute(Method::Get, "/api/terminals", [sources](const WebRequest& request) {
        requireSession(sources.access, request);
        return json(terminalsJson(sources));
    });
    // A malformed limit answers 400 before any scan is read; otherwise up to 100 scans are
    // returned by default, and never more than 1000.
    listener.addRoute(Method::Get, "/api/scans", [sources](const WebRequest& request) {
        requireSession(sources.access, request);
        QJsonArray list;
        for (const auto& scan : sources.activity.lastScans(limitOf(request.query())))
            list.append(feedScanJson(scan));
        return json(list);
    });
}

} // namespace precivox
