/*
 * Turns failed logins and lockouts into warning lines, and lets an address-keyed throttle decide
 * which failures get a line. A lockout always gets one and restarts that address's throttling.
 * Either line reports how many failures were held back.
 */
#include "LoginFailureLog.h"

#include "Log.h"

#include <QHostAddress>

namespace precivox {

namespace {

std::string dotted(uint32_t address) {
    return QHostAddress(address).toString().toStdString();
}

// 0 adds nothing; 1 says "1 more failed login", 3 says "3 more failed logins".
std::string leftOutText(std::uint64_t leftOut) {
    if (leftOut == 0)
        return {};
    return " (" + std::to_string(leftOut) + " more failed login" + (leftOut == 1 ? "" : "s") +
           " from it left out of the log)";
}

} // namespace

LoginFailureLog::LoginFailureLog(Clock::duration quiet, std::size_t capacity)
    : said_(quiet, 1, capacity) {}

void LoginFailureLog::failed(uint32_t address, Clock::time_point now) {
    if (const auto leftOut = said_.admit(address, now))
        logWarning(lcWeb, "console login from " + dotted(address) + " failed: wrong password" +
                              leftOutText(*leftOut));
}

void LoginFailureLog::lockedOut(uint32_t address, Clock::time_point now) {
    logWarning(lcWeb, "console logins from " + dotted(address) +
                          " refused for a minute: too many wrong passwords" +
                          leftOutText(said_.restart(address, now)));
}

} // namespace precivox
