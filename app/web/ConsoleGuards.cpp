/*
 * Holds the guards each console handler calls first. Each one returns when the request may go on
 * and raises HttpError otherwise. requireChange checks the session, then the CSRF token, then that
 * no tick is running, so the first check that fails decides the status.
 */
#include "ConsoleGuards.h"

#include "ConsoleAccess.h"
#include "ConsoleOperations.h"
#include "WebRequest.h"

namespace precivox {

void requireSession(ConsoleAccess& access, const WebRequest& request) {
    if (!access.token(request))
        throw HttpError(HttpStatus::Unauthorized, "sign in first");
}

void requireChange(ConsoleAccess& access, const ConsoleOperations& form,
                   const WebRequest& request) {
    requireSession(access, request);
    if (!access.tokenValid(request))
        throw HttpError(HttpStatus::Forbidden, "X-CSRF-Token is missing or wrong");
    requireIdle(form);
}

void requireIdle(const ConsoleOperations& form) {
    if (form.tickRunning())
        throw HttpError(HttpStatus::ServiceUnavailable, "busy answering a terminal, try again",
                        {{"Retry-After", "1"}});
}

int32_t terminalOf(const WebRequest& request) {
    bool number = false;
    // A signed number such as -1 passes here; only text that is no number at all gives 404.
    const int32_t terminal = request.parameter("n").toInt(&number);
    if (!number)
        throw HttpError(HttpStatus::NotFound, "no such terminal");
    return terminal;
}

} // namespace precivox
