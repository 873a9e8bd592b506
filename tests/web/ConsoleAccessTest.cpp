#include "LoginThrottle.h"
#include "SessionStore.h"
#include "WebPassword.h"

#include <gmock/gmock.h>
#include <stdexcept>

namespace precivox {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(WebPassword, AHashReadsBackAndMatchesOnlyItsPassword) {
    const auto made = WebPasswordHash::of("senha do console");
    EXPECT_THAT(made.text(), ::testing::StartsWith("pbkdf2-sha256$100000$"));
    const auto read = WebPasswordHash::parse(made.text());
    EXPECT_EQ(read.text(), made.text());
    EXPECT_TRUE(read.matches("senha do console"));
    EXPECT_FALSE(read.matches("senha do consolE"));
    EXPECT_FALSE(read.matches(""));
    EXPECT_NE(WebPasswordHash::of("senha do console").text(), made.text()) << "salted";
}

TEST(WebPassword, AValueThatIsNoHashIsRefusedWithoutQuotingIt) {
    const std::string salt = "AAAAAAAAAAAAAAAAAAAAAA==";
    const struct {
        std::string text;
        const char* reason;
    } cases[] = {
        {"secret-in-clear", "not of the form"},
        {"pbkdf2-sha1$100000$" + salt + "$" + salt, "not of the form"},
        {"pbkdf2-sha256$99999$" + salt + "$" + salt, "iterations"},
        {"pbkdf2-sha256$lots$" + salt + "$" + salt, "iterations"},
        {"pbkdf2-sha256$100000$not*base64$" + salt, "salt"},
        {"pbkdf2-sha256$100000$" + salt + "$", "hash"},
        {"pbkdf2-sha256$100000$" + salt + "$" + salt + "$x", "not of the form"},
    };
    for (const auto& c : cases) {
        try {
            WebPasswordHash::parse(c.text);
            ADD_FAILURE() << c.text << " was taken";
        } catch (const std::invalid_argument& refused) {
            EXPECT_THAT(refused.what(), HasSubstr(c.reason)) << c.text;
            EXPECT_THAT(refused.what(), Not(HasSubstr("secret"))) << c.text;
        }
    }
}

TEST(LoginThrottle, FiveFailuresWithinAMinuteRefuseTheAddressForAMinute) {
    LoginThrottle throttle;
    const LoginThrottle::Clock::time_point start{};
    for (int i = 0; i < 4; ++i)
        throttle.failed(1, start + 10s * i);
    EXPECT_FALSE(throttle.refused(1, start + 50s));
    throttle.failed(1, start + 65s); // the first is past the minute: four within it
    EXPECT_FALSE(throttle.refused(1, start + 65s));
    throttle.failed(1, start + 68s);
    EXPECT_TRUE(throttle.refused(1, start + 68s));
    EXPECT_FALSE(throttle.refused(2, start + 68s)) << "another address";
    EXPECT_TRUE(throttle.refused(1, start + 127s));
    EXPECT_FALSE(throttle.refused(1, start + 128s));
}

TEST(LoginThrottle, AFloodOfAddressesCannotGrowItAndIsRefusedWhileItLasts) {
    LoginThrottle throttle(5, 60s, 60s, 3);
    const LoginThrottle::Clock::time_point start{};
    for (uint32_t address = 1; address <= 3; ++address)
        throttle.failed(address, start);
    EXPECT_TRUE(throttle.refused(4, start + 1s));
    EXPECT_FALSE(throttle.refused(4, start + 61s)) << "the others' failures are past";
}

TEST(SessionStore, SessionsHaveTheirTokensUntilClosedIdleOrPushedOut) {
    SessionStore sessions(2, 1h);
    const SessionStore::Clock::time_point start{};
    const std::string first = sessions.open(start);
    EXPECT_EQ(first.size(), 48u) << "192 bits";
    const auto token = sessions.token(first, start + 1min);
    ASSERT_TRUE(token);
    EXPECT_EQ(sessions.token(first, start + 2min), token);
    EXPECT_FALSE(sessions.token("made-up", start));

    const std::string second = sessions.open(start + 3min);
    sessions.token(first, start + 4min);
    const std::string third = sessions.open(start + 5min); // the least recently used goes
    EXPECT_FALSE(sessions.token(second, start + 5min));
    EXPECT_TRUE(sessions.token(first, start + 5min));

    EXPECT_FALSE(sessions.token(third, start + 5min + 1h)) << "idle for an hour";
    sessions.close(first);
    EXPECT_FALSE(sessions.token(first, start + 6min));
}

} // namespace
} // namespace precivox
