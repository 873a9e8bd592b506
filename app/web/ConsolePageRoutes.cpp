/*
 * Registers the console's page routes and offers one call that adds all four route groups. The
 * root path answers with the built-in index page when the request carries a session token, and
 * with the login page otherwise. Login and logout are handed to ConsoleAccess, which gets
 * loginPage so it can answer with its own message and status. The stylesheet and script come from
 * Qt resources under ":/console/", and the chart library comes from the file system; all three are
 * sent with Cache-Control no-cache.
 */
#include "ConsoleAccess.h"
#include "ConsoleRoutes.h"
#include "WebListener.h"

#include <QFile>

namespace precivox {

namespace {

using Method = QHttpServerRequest::Method;

// The history's chart is drawn by Debian's libjs-chart.js (its UMD build), which the
// package depends on: read where Debian keeps it, served from here like the rest of the page.
constexpr const char* kChartLibrary = "/usr/share/javascript/chart.js/chart.min.js";

// A name that is not compiled into the resources throws std::logic_error rather than an HttpError.
QByteArray resource(const QString& name) {
    QFile file(":/console/" + name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::logic_error("the console's " + name.toStdString() + " is not built in");
    return file.readAll();
}

QByteArray escapedHtml(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

// The message is HTML-escaped before it replaces every "{{message}}" in login.html, so characters
// such as < and & show as text. The root route passes an empty message with status 200.
WebResponse loginPage(HttpStatus status, const QString& message) {
    return WebResponse::page(resource("login.html").replace("{{message}}", escapedHtml(message)),
                             status);
}

// name and type are captured as bare pointers, so they must outlive the route; the string literals
// at the call sites do. The resource is read again on every request.
void addAsset(WebListener& listener, const char* path, const char* name, const char* type) {
    listener.addRoute(Method::Get, path, [name, type](const WebRequest&) {
        return WebResponse::content(type, resource(name)).header("Cache-Control", "no-cache");
    });
}

} // namespace

void addConsolePageRoutes(WebListener& listener, const ConsoleSources& sources) {
    listener.addRoute(Method::Get, "/", [sources](const WebRequest& request) {
        if (!sources.access.token(request))
            return loginPage(HttpStatus::Ok, {});
        return WebResponse::page(resource("index.html"));
    });
    listener.addRoute(Method::Post, "/login", [sources](const WebRequest& request) {
        return sources.access.login(request, loginPage);
    });
    listener.addRoute(Method::Post, "/logout", [sources](const WebRequest& request) {
        return sources.access.logout(request);
    });
    addAsset(listener, "/console.css", "console.css", "text/css; charset=utf-8");
    addAsset(listener, "/console.js", "console.js", "text/javascript; charset=utf-8");
    // The chart library lives outside the binary, so if it cannot be read the route answers 404
    // naming the path, unlike the built-in assets.
    listener.addRoute(Method::Get, "/chart.js", [](const WebRequest&) {
        QFile file(kChartLibrary);
        if (!file.open(QIODevice::ReadOnly))
            throw HttpError(HttpStatus::NotFound,
                            std::string("the chart library ") + kChartLibrary + " cannot be read");
        return WebResponse::content("text/javascript; charset=utf-8", file.readAll())
            .header("Cache-Control", "no-cache");
    });
}

// Each group receives the same sources; the page routes are registered first.
void addConsoleRoutes(WebListener& listener, const ConsoleSources& sources) {
    addConsolePageRoutes(listener, sources);
    addConsoleReadingRoutes(listener, sources);
    addConsoleChangingRoutes(listener, sources);
    addConsoleHistoryRoutes(listener, sources);
}

} // namespace precivox
