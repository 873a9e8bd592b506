/*
 * Registers the web console's routes that change state. They ask a terminal for its configuration,
 * read the last one received, send a new one, and list, choose or reset the discount table. Every
 * handler first passes the guards, then works through ConsoleOperations. A request that may not go
 * on is thrown as HttpError with its status. A database that fails while tables are listed gives
 * 503, not a fault of the request.
 */
#include "ConsoleAccess.h"
#include "ConsoleGuards.h"
#include "ConsoleJson.h"
#include "ConsoleOperations.h"
#include "ConsoleRoutes.h"
#include "Errors.h"
#include "Latin1.h"
#include "ServiceActivity.h"
#include "WebListener.h"

#include <QJsonDocument>
#include <algorithm>

namespace precivox {

namespace {

using Method = QHttpServerRequest::Method;

// Used when the form reports that it could not reach the terminal, which becomes 404.
HttpError notConnected(int32_t terminal) {
    return HttpError(HttpStatus::NotFound,
                     "terminal " + std::to_string(terminal) + " is not connected");
}

// The tables the window's dialog lists; a database that fails is no fault of the request.
std::vector<DiscountTableRow> discountTables(ConsoleOperations& form) {
    try {
        // Only DatabaseError is translated into 503; any other exception passes through unchanged.
        return form.discountTables();
    } catch (const DatabaseError& error) {
        throw HttpError(HttpStatus::ServiceUnavailable,
                        std::string("the database did not answer: ") + error.what());
    }
}

// The id must be a JSON number, and JSON numbers are doubles, so it is compared as one. The tables
// are read again for each request, so an id no longer listed by the database is refused with 400
// before anything is chosen.
DiscountTableRow listedTable(ConsoleOperations& form, const QJsonObject& body) {
    const QJsonValue id = body.value("id");
    if (!id.isDouble())
        throw HttpError(HttpStatus::BadRequest, "id: missing, or not a number");
    const auto tables = discountTables(form);
    const auto listed = std::find_if(tables.begin(), tables.end(), [&](const auto& table) {
        return table.tabela_desconto_id == id.toDouble();
    });
    if (listed == tables.end())
        throw HttpError(HttpStatus::BadRequest, "id: no such discount table");
    return *listed;
}

void addConfigurationRoutes(WebListener& listener, const ConsoleSources& sources) {
    listener.addRoute(Method::Post, "/api/terminals/{n}/config/request",
                      [sources](const WebRequest& request) {
                          // The guards run before the path is parsed, so a request without a
                          // session gets 401 even for a malformed terminal number.
                          requireChange(sources.access, sources.form, request);
                          const int32_t terminal = terminalOf(request);
                          if (!sources.form.requestConfiguration(terminal))
                              throw notConnected(terminal);
                          // 202, not 200: the terminal's answer is not part of this response. The
                          // GET route below reads what the service activity has received since.
                          return WebResponse::empty(HttpStatus::Accepted);
                      });
    listener.addRoute(
        Method::Get, "/api/terminals/{n}/config", [sources](const WebRequest& request) {
            // This route reads the service activity, not the database or a terminal, so it needs
            // only a session: no token and no idle check.
            requireSession(sources.access, request);
            const int32_t terminal = terminalOf(request);
            const auto received = sources.activity.configurationOf(terminal);
            // 404 covers both a terminal never asked and one that has not answered yet.
            if (!received)
                throw HttpError(HttpStatus::NotFound, "no configuration received from terminal " +
                                                          std::to_string(terminal));
            return WebResponse::json(QJsonDocument(configurationJson(*received)));
        });
    listener.addRoute(
        Method::Post, "/api/terminals/{n}/config", [sources](const WebRequest& request) {
            requireChange(sources.access, sources.form, request);
            const int32_t terminal = terminalOf(request);
            // A malformed body raises 400 here, before the terminal is contacted.
            const TerminalConfiguration configuration = configurationFromJson(request.jsonObject());
            if (!sources.form.sendConfiguration(terminal, configuration))
                throw notConnected(terminal);
            return WebResponse::empty(HttpStatus::Accepted);
        });
}

void addDiscountTableRoutes(WebListener& listener, const ConsoleSources& sources) {
    listener.addRoute(Method::Get, "/api/discount-tables", [sources](const WebRequest& request) {
        requireSession(sources.access, request);
        // Listing reads the database, so it is refused with 503 while a tick runs. It changes
        // nothing, though, so no token is asked for.
        requireIdle(sources.form);
        QJsonArray list;
        for (const auto& table : discountTables(sources.form))
            list.append(QJsonObject{
                {"id", table.tabela_desconto_id},
                {"description", QString::fromStdString(latin1ToUtf8(table.descricao))}});
        return WebResponse::json(QJsonDocument(list));
    });
    listener.addRoute(Method::Put, "/api/discount-table", [sources](const WebRequest& request) {
        requireChange(sources.access, sources.form, request);
        // listedTable validates the id first, so a bad request changes nothing. The reply shows
        // the pricing state in force afterwards.
        sources.form.chooseDiscountTable(listedTable(sources.form, request.jsonObject()));
        return WebResponse::json(QJsonDocument(discountTableJson(sources.form.pricing())));
    });
    listener.addRoute(Method::Delete, "/api/discount-table", [sources](const WebRequest& request) {
        requireChange(sources.access, sources.form, request);
        // Goes back to the branch's default table and replies with the resulting state, in the
        // same shape as PUT.
        sources.form.backToDefaultDiscountTable();
        return WebResponse::json(QJsonDocument(discountTableJson(sources.form.pricing())));
    });
}

} // namespace

void addConsoleChangingRoutes(WebListener& listener, const ConsoleSources& sources) {
    addConfigurationRoutes(listener, sources);
    addDiscountTableRoutes(listener, sources);
}

} // namespace precivox
