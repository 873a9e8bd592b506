/*
 * Decides who may use the web console: without a password every request gets one random token
 * fixed for this instance; with one, a session cookie opened by a successful login carries it. A
 * login passes the throttle first, the password is checked in a deferred step, and signedIn
 * reports the outcome back to the throttle, logs failures and sets the cookie on success. The
 * token that token() returns is what tokenValid compares with the X-CSRF-Token header.
 */
#include "ConsoleAccess.h"

#include <QUrlQuery>
#include <cstring>

namespace precivox {

namespace {

constexpr const char* kCookie = "precivox_session";

// Takes the first pair whose name is exactly the session cookie's; its value may be empty, and a
// missing header yields nothing.
std::optional<std::string> sessionOf(const WebRequest& request) {
    for (const QByteArray& pair : request.header("Cookie").split(';')) {
        const QByteArray trimmed = pair.trimmed();
        if (trimmed.startsWith(QByteArray(kCookie) + "="))
            return trimmed.mid(static_cast<qsizetype>(std::strlen(kCookie)) + 1).toStdString();
    }
    return std::nullopt;
}

// Every peer that is not IPv4 is counted by the throttle and the failure log under 0, all of them
// together.
uint32_t addressOf(const WebRequest& request) {
    bool ipv4 = false;
    const uint32_t address = request.remoteAddress().toIPv4Address(&ipv4);
    return ipv4 ? address : 0;
}

// 303 to the console's root, used after login, after logout and when no password is needed.
WebResponse seeConsole() {
    return WebResponse::empty(HttpStatus::SeeOther).header("Location", "/");
}

// Over HTTPS the browser is told never to send the session in clear.
QByteArray cookie(const QByteArray& value, bool overTls, const char* more = "") {
    // For example cookie("abc", true) gives "precivox_session=abc; HttpOnly; SameSite=Strict;
    // Path=/; Secure"; `more` comes last.
    return QByteArray(kCookie) + "=" + value + "; HttpOnly; SameSite=Strict; Path=/" +
           (overTls ? "; Secure" : "") + more;
}

} // namespace

ConsoleAccess::ConsoleAccess(std::optional<WebPasswordHash> password,
                             std::function<void()> loginFailed)
    : password_(std::move(password)), loginFailed_(std::move(loginFailed)),
      openToken_(randomHex(16)) {}

std::optional<std::string> ConsoleAccess::token(const WebRequest& request) {
    if (!password_)
        return openToken_;
    const auto session = sessionOf(request);
    if (!session)
        return std::nullopt;
    return sessions_.token(*session, SessionStore::Clock::now());
}

bool ConsoleAccess::tokenValid(const WebRequest& request) {
    const auto expected = token(request);
    const QByteArray given = request.header("X-CSRF-Token");
    // An empty header never matches, and no header matches when the request has no session.
    return expected && !given.isEmpty() && given.toStdString() == *expected;
}

RouteAnswer ConsoleAccess::login(const WebRequest& request, const LoginPage& page) {
    if (!password_)
        return seeConsole();
    const uint32_t address = addressOf(request);
    const bool overTls = request.overTls();
    // Only `check` goes on: a locked-out address, or one whose earlier attempt is still being
    // checked, gets 429 without its password being read.
    switch (throttle_.arrived(address, LoginThrottle::Clock::now())) {
    case LoginThrottle::Arrival::lockedOut:
        return page(HttpStatus::TooManyRequests,
                    "Muitas tentativas. Espere um minuto e tente de novo.");
    case LoginThrottle::Arrival::checking:
        return page(HttpStatus::TooManyRequests,
                    "Outra tentativa deste endereço ainda está sendo conferida. Tente de novo.");
    case LoginThrottle::Arrival::check:
        break;
    }
    // A form's blanks come as '+', a '+' typed as %2B.
    const QString form = QString::fromUtf8(request.body()).replace('+', ' ');
    const std::string typed =
        QUrlQuery(form).queryItemValue("password", QUrl::FullyDecoded).toStdString();
    // Checking a password takes a good part of a second: never on the thread that prices.
    return DeferredAnswer{[this, hash = *password_, typed, address, overTls, page] {
                              const bool matched = hash.matches(typed);
                              return std::function<WebResponse()>(
                                  [this, matched, address, overTls, page] {
                                      return signedIn(address, overTls, matched, page);
                                  });
                          },
                          [this, address] {
                              throttle_.ended(address, LoginThrottle::Outcome::unchecked,
                                              LoginThrottle::Clock::now());
                          }};
}

WebResponse ConsoleAccess::signedIn(uint32_t address, bool overTls, bool passwordMatched,
                                    const LoginPage& page) {
    const auto outcome =
        passwordMatched ? LoginThrottle::Outcome::matched : LoginThrottle::Outcome::failed;
    const auto now = LoginThrottle::Clock::now();
    // Every checked attempt, matched or not, is reported here to end the address's one check in
    // progress; the result says whether this failure locked the address out.
    const bool lockedOut = throttle_.ended(address, outcome, now);
    if (!passwordMatched) {
        failureLog_.failed(address, now);
        if (lockedOut)
            failureLog_.lockedOut(address, now);
        if (loginFailed_)
            loginFailed_();
        return page(HttpStatus::Unauthorized, "Senha incorreta.");
    }
    // Each successful login opens a new session; an earlier one from the same browser is not
    // closed here.
    const std::string session = sessions_.open(SessionStore::Clock::now());
    return seeConsole().header("Set-Cookie", cookie(QByteArray::fromStdString(session), overTls));
}

WebResponse ConsoleAccess::logout(const WebRequest& request) {
    if (const auto session = sessionOf(request))
        sessions_.close(*session);
    // Runs even without a session: the cookie is overwritten with an empty value and Max-Age=0,
    // which removes it.
    return seeConsole().header("Set-Cookie", cookie("", request.overTls(), "; Max-Age=0"));
}

} // namespace precivox
