#pragma once

#include "LoginFailureLog.h"
#include "LoginThrottle.h"
#include "RouteTable.h"
#include "SessionStore.h"
#include "WebPassword.h"

#include <QString>
#include <functional>
#include <optional>
#include <string>

namespace precivox {

// Who may use the console. With a password, a session: POST /login with the form field
// "password" opens one (a cookie "precivox_session", Secure over HTTPS), POST /logout ends
// it; logins are held to the LoginThrottle (five failures from one address within a minute
// refuse it for a minute, one attempt from it checked at a time), and failures and
// lock-outs are logged (LoginFailureLog).
// Without one (the listener is then on loopback) every request may. Requests that change
// something carry the token of their session in X-CSRF-Token. Main thread only.
class ConsoleAccess {
public:
    // The login form with a message for the user, empty at first, and the status it goes with.
    using LoginPage = std::function<WebResponse(HttpStatus status, const QString& message)>;

    ConsoleAccess(std::optional<WebPasswordHash> password, std::function<void()> loginFailed);

    bool passwordRequired() const { return password_.has_value(); }
    // The token of the request's session; nothing without a session. Without a password,
    // the console's one token.
    std::optional<std::string> token(const WebRequest& request);
    // A request that changes something carries its session's token.
    bool tokenValid(const WebRequest& request);

    RouteAnswer login(const WebRequest& request, const LoginPage& page);
    WebResponse logout(const WebRequest& request);

private:
    WebResponse signedIn(uint32_t address, bool overTls, bool passwordMatched,
                         const LoginPage& page);

    std::optional<WebPasswordHash> password_;
    std::function<void()> loginFailed_;
    const std::string openToken_;
    SessionStore sessions_;
    LoginThrottle throttle_;
    LoginFailureLog failureLog_;
};

} // namespace precivox
