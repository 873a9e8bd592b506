/*
 * Registers the three machine endpoints, which need no session. /readyz and /metrics capture
 * health by reference, so the ServiceHealth object must outlive the listener's routes.
 */
#include "HealthRoutes.h"

#include "Exposition.h"
#include "ServiceHealth.h"
#include "WebListener.h"

namespace precivox {

void addHealthRoutes(WebListener& listener, ServiceHealth& health) {
    // Answered on the main thread: an answer at all says its event loop turns.
    listener.addRoute(QHttpServerRequest::Method::Get, "/livez",
                      [](const WebRequest&) { return WebResponse::text("ok\n"); });
    // notReady yields a text naming what is missing; when it does, the answer is 503 with that
    // text, and otherwise it is 200 "ok".
    listener.addRoute(QHttpServerRequest::Method::Get, "/readyz", [&health](const WebRequest&) {
        if (const auto missing = health.notReady())
            return WebResponse::text(QByteArray::fromStdString(*missing + "\n"),
                                     HttpStatus::ServiceUnavailable);
        return WebResponse::text("ok\n");
    });
    listener.addRoute(QHttpServerRequest::Method::Get, "/metrics", [&health](const WebRequest&) {
        return WebResponse::content(kExpositionContentType,
                                    QByteArray::fromStdString(health.metricsText()));
    });
}

} // namespace precivox
