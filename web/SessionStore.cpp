/*
 * Keeps sessions in a map from a random identifier to a random token and its last use. Each call
 * first drops what has gone idle: `open` sweeps every idle session and, at capacity, evicts the
 * least recently used, while `token` ends an idle session only when it is looked up and otherwise
 * refreshes it. All times come from the caller.
 */
#include "SessionStore.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <algorithm>

namespace precivox {

// Each byte is drawn from 0 to 255; the hex text is twice `bytes` long, e.g. 24 bytes give 48
// digits.
std::string randomHex(std::size_t bytes) {
    QByteArray random(static_cast<qsizetype>(bytes), '\0');
    for (char& byte : random)
        byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return random.toHex().toStdString();
}

SessionStore::SessionStore(std::size_t capacity, Clock::duration idle)
    : capacity_(capacity), idle_(idle) {}

std::string SessionStore::open(Clock::time_point now) {
    std::erase_if(sessions_,
                  [&](const auto& entry) { return now - entry.second.lastUsed >= idle_; });
    // Still at capacity after the idle sweep: evicts the session with the oldest lastUsed.
    if (sessions_.size() >= capacity_)
        sessions_.erase(std::min_element(sessions_.begin(), sessions_.end(), [](auto& a, auto& b) {
            return a.second.lastUsed < b.second.lastUsed;
        }));
    // 24 bytes are the identifier's 192 bits; the token has 16.
    std::string session = randomHex(24);
    sessions_[session] = {randomHex(16), now};
    return session;
}

std::optional<std::string> SessionStore::token(const std::string& session, Clock::time_point now) {
    const auto found = sessions_.find(session);
    if (found == sessions_.end())
        return std::nullopt;
    // Idle for exactly `idle` already counts as ended, matching the sweep in `open`.
    if (now - found->second.lastUsed >= idle_) {
        sessions_.erase(found);
        return std::nullopt;
    }
    // A successful lookup refreshes the session, so a session in steady use never ends by itself.
    found->second.lastUsed = now;
    return found->second.token;
}

void SessionStore::close(const std::string& session) {
    sessions_.erase(session);
}

} // namespace precivox
