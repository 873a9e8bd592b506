#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

namespace precivox {

// Signed-in console sessions: each a random identifier of 192 bits, with a random token
// that its changing requests carry against cross-site forgery. Bounded: past `capacity`
// the least recently used session ends, and one unused for `idle` ends by itself.
class SessionStore {
public:
    using Clock = std::chrono::steady_clock;

    explicit SessionStore(std::size_t capacity = 256,
                          Clock::duration idle = std::chrono::hours(12));

    // A new session's identifier.
    std::string open(Clock::time_point now);
    // The session's token, now counted as used; nothing for no such session.
    std::optional<std::string> token(const std::string& session, Clock::time_point now);
    void close(const std::string& session);

private:
    struct Session {
        std::string token;
        Clock::time_point lastUsed;
    };

    std::size_t capacity_;
    Clock::duration idle_;
    std::unordered_map<std::string, Session> sessions_;
};

// Random bytes from the system's generator, as hexadecimal digits.
std::string randomHex(std::size_t bytes);

} // namespace precivox
