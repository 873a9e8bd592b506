#include "LoginFailureLog.h"

#include "Log.h"

#include <QHostAddress>

namespace precivox {

namespace {

std::string dotted(uint32_t address) {
    return QHostAddress(address).toString().toStdString();
}

std::string leftOutText(std::uint64_t leftOut) {
    if (leftOut == 0)
        return {};
    return " (" + std::to_string(leftOut) + " more failed login" + (leftOut == 1 ? "" : "s") +
           " from it left out of the log)";
}

} // namespace

LoginFailureLog::LoginFailureLog(Clock::duration quiet, std::size_t capacity)
    : quiet_(quiet), capacity_(capacity) {}

void LoginFailureLog::failed(uint32_t address, Clock::time_point now) {
    Said* entry = said(address, now);
    if (!entry)
        return;
    if (now - entry->at < quiet_) {
        ++entry->leftOut;
        return;
    }
    logWarning(lcWeb, "console login from " + dotted(address) + " failed: wrong password" +
                          leftOutText(entry->leftOut));
    *entry = {now, 0};
}

void LoginFailureLog::lockedOut(uint32_t address, Clock::time_point now) {
    Said* entry = said(address, now);
    if (!entry)
        return;
    logWarning(lcWeb, "console logins from " + dotted(address) +
                          " refused for a minute: too many wrong passwords" +
                          leftOutText(entry->leftOut));
    *entry = {now, 0};
}

LoginFailureLog::Said* LoginFailureLog::said(uint32_t address, Clock::time_point now) {
    if (const auto found = said_.find(address); found != said_.end())
        return &found->second;
    if (said_.size() >= capacity_)
        std::erase_if(said_, [&](const auto& entry) { return now - entry.second.at >= quiet_; });
    if (said_.size() >= capacity_)
        return nullptr;
    // Never said: its first failure is a line.
    return &said_.emplace(address, Said{now - quiet_, 0}).first->second;
}

} // namespace precivox
