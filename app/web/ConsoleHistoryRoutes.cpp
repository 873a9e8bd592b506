/*
 * Registers the read-only history routes: hourly counts, per-terminal figures, a CSV of scans over
 * a day range, and unknown barcodes as JSON or CSV. On the listener's thread, handlers check the
 * session and parse the query. The history question then goes to the reads worker through asked,
 * carrying a reader pointer and plain values. Without a history, the day routes answer 404, and
 * the unknown-barcode routes fall back to the counts kept in memory since start.
 */
#include "ConsoleGuards.h"
#include "ConsoleJson.h"
#include "ConsoleQuery.h"
#include "ConsoleRoutes.h"
#include "History.h"
#include "HistoryJson.h"
#include "ServiceActivity.h"
#include "WebListener.h"

#include <QJsonDocument>
#include <chrono>
#include <limits>

namespace precivox {

namespace {

using Method = QHttpServerRequest::Method;

// The 404 text for a day route when no history is kept.
constexpr const char* kNoHistory = "no history is kept ([Historico] Dias=0)";

// The history is asked on the listener's worker for reads: a question over 90 days takes
// half a second, which the listener's thread, the one that answers the terminals, must not
// spend. The answer is worked out there too, and only handed back.
DeferredAnswer asked(std::function<WebResponse()> question) {
    DeferredAnswer answer;
    answer.worker = DeferredWorker::reads;
    answer.work = [question = std::move(question)] {
        // Starts as a bare 500, so a response exists before the question runs. Any std::exception
        // it raises becomes a 500 carrying its text; other exception types are not caught here.
        WebResponse response = WebResponse::error(HttpStatus::InternalServerError, {});
        try {
            response = question();
        } catch (const std::exception& error) {
            response = WebResponse::error(HttpStatus::InternalServerError,
                                          QString("the history cannot be read: ") + error.what());
        }
        // The finished response is copied into a function that only returns it, so nothing is
        // worked out when that function is called.
        return std::function<WebResponse()>([response] { return response; });
    };
    return answer;
}

// Read on each request, in local time, so a range relative to today moves on at local midnight.
LocalDate today() {
    return localDateOf(std::chrono::system_clock::now());
}

WebResponse csv(const QByteArray& body, const QByteArray& name) {
    // Served as a download under the given name rather than shown in the browser.
    return WebResponse::content("text/csv; charset=utf-8", body)
        .header("Content-Disposition", "attachment; filename=\"" + name + "\"");
}

using DaysQuestion = std::function<WebResponse(const HistoryReader&, DayRange, UtcTime now)>;

// A question about the days of from= and to=: 404 without a history, 400 for a bad date.
void addDaysRoute(WebListener& listener, const ConsoleSources& sources, const char* path,
                  DaysQuestion question) {
    listener.addRoute(
        Method::Get, path, [sources, question](const WebRequest& request) -> RouteAnswer {
            // Checks run as session, then history, then dates, so a bad date with no history kept
            // gives 404, not 400.
            requireSession(sources.access, request);
            if (!sources.history)
                throw HttpError(HttpStatus::NotFound, kNoHistory);
            const DayRange days = dayRangeOf(request.query(), today());
            // now is taken when the request arrives, not when the worker gets to it.
            const auto now = std::chrono::system_clock::now();
            // Only a pointer to the reader reaches the worker, so sources.history must outlive the
            // deferred question.
            const HistoryReader* reader = &sources.history->reader();
            return asked([reader, days, now, question] { return question(*reader, days, now); });
        });
}

WebResponse hourly(const HistoryReader& reader, DayRange days, UtcTime) {
    return WebResponse::json(QJsonDocument(hourlyScansJson(reader.hourly(days.from, days.to))));
}

WebResponse terminals(const HistoryReader& reader, DayRange days, UtcTime now) {
    // The one day question that uses now.
    return WebResponse::json(
        QJsonDocument(terminalHistoryJson(reader.terminals(days.from, days.to, now))));
}

WebResponse scansCsv(const HistoryReader& reader, DayRange days, UtcTime) {
    QByteArray body = historyScansCsvHeader();
    // The whole CSV is built in memory, one line per scan, after the header.
    reader.forEachScan(days.from, days.to,
                       [&](const HistoryScan& scan) { body += historyScanCsvLine(scan); });
    return csv(body, QByteArray::fromStdString("precivox-scans-" + days.from.toString() + "-to-" +
                                               days.to.toString() + ".csv"));
}

// The unknown barcodes of the last days=N days from the history when one is kept, so that
// they outlive restarts; without one, those since start.
using UnknownAnswer = std::function<WebResponse(std::vector<UnknownBarcodes::Entry>)>;

void addUnknownRoute(WebListener& listener, const ConsoleSources& sources, const char* path,
                     bool paged, UnknownAnswer answer) {
    listener.addRoute(
        Method::Get, path, [sources, paged, answer](const WebRequest& request) -> RouteAnswer {
            requireSession(sources.access, request);
            const QUrlQuery query = request.query();
            // The JSON route pages with offset and limit; the CSV route takes every entry from the
            // start.
            const std::size_t offset = paged ? offsetOf(query) : 0;
            const std::size_t limit = paged ? static_cast<std::size_t>(limitOf(query))
                                            : std::numeric_limits<std::size_t>::max();
            const int days = daysOf(query, sources.history ? sources.history->days()
                                                           : std::numeric_limits<int>::max());
            if (!sources.history)
                return answer(sources.activity.unknownBarcodes().mostScanned(offset, limit));
            // With days=7 and today the 10th, 1 - 7 = -6 gives the 4th, so the window starts at
            // local midnight on the 4th and covers the 4th to the 10th, seven days. days=1 gives
            // the start of today.
            const UtcTime since = startOfLocalDay(addDays(today(), 1 - days));
            const HistoryReader* reader = &sources.history->reader();
            return asked([reader, since, offset, limit, answer] {
                return answer(unknownBarcodeEntries(reader->unknownBarcodes(since, offset, limit)));
            });
        });
}

} // namespace

void addConsoleHistoryRoutes(WebListener& listener, const ConsoleSources& sources) {
    addDaysRoute(listener, sources, "/api/history/hourly", hourly);
    addDaysRoute(listener, sources, "/api/history/terminals", terminals);
    addDaysRoute(listener, sources, "/api/history/scans.csv", scansCsv);
    // Same data, two shapes: paged JSON, and the whole list as CSV.
    addUnknownRoute(listener, sources, "/api/unknown-barcodes", true, [](auto entries) {
        return WebResponse::json(QJsonDocument(unknownBarcodesJson(entries)));
    });
    addUnknownRoute(listener, sources, "/api/unknown-barcodes.csv", false, [](auto entries) {
        return csv(unknownBarcodesCsv(entries), "precivox-unknown-barcodes.csv");
    });
}

} // namespace precivox
