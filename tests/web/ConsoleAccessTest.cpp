/*
 * Checks the console's access pieces with times passed in, not read from a clock. WebPasswordHash
 * is stored as "pbkdf2-sha256$iterations$salt$key", with the salt and key in base64. LoginThrottle
 * counts failed attempts per address; arrived tells it of each attempt and ended of its outcome.
 * SessionStore hands out session ids that hold a token, with a cap on sessions and an idle limit.
 */
#include "LoginThrottle.h"
#include "SessionStore.h"
#include "WebPassword.h"

#include <QList>
#include <gmock/gmock.h>
#include <stdexcept>

namespace precivox {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(WebPassword, AHashReadsBackAndMatchesOnlyItsPassword) {
    const auto made = WebPasswordHash::of("senha do console");
    // 100000 iterations are written into the text, which parse reads back unchanged.
    EXPECT_THAT(made.text(), ::testing::StartsWith("pbkdf2-sha256$100000$"));
    const auto read = WebPasswordHash::parse(made.text());
    EXPECT_EQ(read.text(), made.text());
    EXPECT_TRUE(read.matches("senha do console"));
    EXPECT_FALSE(read.matches("senha do consolE"));
    EXPECT_FALSE(read.matches(""));
    // Two hashes of one password differ because each gets its own salt.
    EXPECT_NE(WebPasswordHash::of("senha do console").text(), made.text()) << "salted";
}

// The stored text of `right` with one byte of its key changed, salt and iterations kept.
std::string withKeyByteChanged(const WebPasswordHash& right, qsizetype index) {
    // After splitting on '$', field 3 is the base64 key.
    QList<QByteArray> fields = QByteArray::fromStdString(right.text()).split('$');
    QByteArray key = QByteArray::fromBase64(fields[3]);
    // Flips the lowest bit of one byte and leaves the rest as they were.
    key[index] = static_cast<char>(key[index] ^ 0x01);
    fields[3] = key.toBase64();
    return fields.join('$').toStdString();
}

// Every byte of the key decides, not the last one alone: a wrong password's key differs from
// the right one's in its last byte too, almost always. The first byte and one in the middle.
TEST(WebPassword, AKeyThatDiffersInAnyOneByteIsRefused) {
    const auto right = WebPasswordHash::of("senha do console");
    for (qsizetype index : {0, 16})
        EXPECT_FALSE(
            WebPasswordHash::parse(withKeyByteChanged(right, index)).matches("senha do console"))
            << "byte " << index;
}

TEST(WebPassword, AValueThatIsNoHashIsRefusedWithoutQuotingIt) {
    // Valid base64, used as both salt and key, so each case fails only on the field it alters.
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
    // The first case's text contains "secret", so a message quoting the input would fail the
    // second check. For example, 99999 iterations are refused with a message naming the
    // iterations.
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

using Arrival = LoginThrottle::Arrival;
using Outcome = LoginThrottle::Outcome;

// An attempt from `address` at `at`, checked at once with `outcome`.
Arrival attempt(LoginThrottle& throttle, uint32_t address, LoginThrottle::Clock::time_point at,
                Outcome outcome = Outcome::failed) {
    // ended is called only for an attempt let through to a check; a lockedOut or checking arrival
    // has nothing to end.
    const Arrival arrival = throttle.arrived(address, at);
    if (arrival == Arrival::check)
        throttle.ended(address, outcome, at);
    return arrival;
}

// Failures come at 0, 10, 20 and 30 s. At 65 s the minute holds 10, 20, 30 and 65, four, so there
// is no lockout. At 68 s the fifth within 8 to 68 s locks the address until 128 s, so at 127 s it
// is still refused.
TEST(LoginThrottle, FiveFailuresWithinAMinuteRefuseTheAddressForAMinute) {
    LoginThrottle throttle;
    const LoginThrottle::Clock::time_point start{};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(attempt(throttle, 1, start + 10s * i), Arrival::check);
    EXPECT_EQ(attempt(throttle, 1, start + 65s), Arrival::check) << "the first is past the minute";
    EXPECT_EQ(throttle.arrived(1, start + 68s), Arrival::check);
    EXPECT_TRUE(throttle.ended(1, Outcome::failed, start + 68s)) << "the fifth within it";
    EXPECT_EQ(throttle.arrived(1, start + 68s), Arrival::lockedOut);
    EXPECT_EQ(throttle.arrived(2, start + 68s), Arrival::check) << "another address";
    EXPECT_EQ(throttle.arrived(1, start + 127s), Arrival::lockedOut);
    EXPECT_EQ(throttle.arrived(1, start + 128s), Arrival::check);
}

// A failure exactly 60 s old drops out. At 60 s the window holds 10, 20, 30 and 60, four, and only
// a further failure makes five.
TEST(LoginThrottle, AFailureAMinuteOldNoLongerCounts) {
    LoginThrottle throttle;
    const LoginThrottle::Clock::time_point start{};
    for (auto at : {0s, 10s, 20s, 30s})
        attempt(throttle, 1, start + at);
    ASSERT_EQ(throttle.arrived(1, start + 60s), Arrival::check);
    EXPECT_FALSE(throttle.ended(1, Outcome::failed, start + 60s)) << "the one at 0 s is past";
    ASSERT_EQ(throttle.arrived(1, start + 60s), Arrival::check);
    EXPECT_TRUE(throttle.ended(1, Outcome::failed, start + 60s)) << "five within the minute";
    EXPECT_EQ(throttle.arrived(1, start + 60s), Arrival::lockedOut);
}

TEST(LoginThrottle, AnAttemptCountsOnArrivalAndOneIsCheckedAtATime) {
    LoginThrottle throttle;
    const LoginThrottle::Clock::time_point start{};
    for (int i = 0; i < 4; ++i)
        attempt(throttle, 1, start);
    // The fifth attempt counts as a failure while it is pending. The ten sent with it are answered
    // checking and not counted, and ending the fifth locks the address at five failures.
    ASSERT_EQ(throttle.arrived(1, start + 1s), Arrival::check);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(throttle.arrived(1, start + 1s), Arrival::checking) << "guesses sent together";
    EXPECT_EQ(throttle.arrived(2, start + 1s), Arrival::check) << "another address is not held";
    throttle.ended(1, Outcome::failed, start + 2s);
    EXPECT_EQ(throttle.arrived(1, start + 2s), Arrival::lockedOut) << "five failures, not more";

    // The attempt in flight is a failure until its check says otherwise.
    LoginThrottle forgiving;
    for (int i = 0; i < 4; ++i)
        attempt(forgiving, 1, start);
    // A matched and an unchecked attempt end without counting, so the failure after them is only
    // the fifth.
    EXPECT_EQ(attempt(forgiving, 1, start, Outcome::matched), Arrival::check);
    EXPECT_EQ(attempt(forgiving, 1, start, Outcome::unchecked), Arrival::check)
        << "the worker had no room for it";
    EXPECT_EQ(attempt(forgiving, 1, start), Arrival::check) << "the fifth failure";
    EXPECT_EQ(forgiving.arrived(1, start), Arrival::lockedOut);
}

TEST(LoginThrottle, AFloodOfAddressesCannotGrowItAndIsRefusedWhileItLasts) {
    // As the cases show, the last argument limits the addresses held to two. With 1 failed and 2
    // being checked, 3 is refused until 1's failure is a window old. Then 4 is refused while 2 is
    // still being checked, and let in once 2 ends matched.
    LoginThrottle throttle(5, 60s, 60s, 2);
    const LoginThrottle::Clock::time_point start{};
    attempt(throttle, 1, start);
    ASSERT_EQ(throttle.arrived(2, start), Arrival::check); // still being checked later on
    EXPECT_EQ(throttle.arrived(3, start + 1s), Arrival::lockedOut);
    EXPECT_EQ(throttle.arrived(3, start + 60s), Arrival::check) << "1's failure is a window old";
    EXPECT_EQ(throttle.arrived(4, start + 61s), Arrival::lockedOut)
        << "attempts being checked are not forgotten";
    throttle.ended(2, Outcome::matched, start + 62s);
    EXPECT_EQ(throttle.arrived(4, start + 62s), Arrival::check);
}

TEST(SessionStore, SessionsHaveTheirTokensUntilClosedIdleOrPushedOut) {
    // Two sessions at most, each ended after an hour idle.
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
    // First was used at 4 min, after second opened at 3 min, so second is the least recently used
    // and goes when third opens.
    const std::string third = sessions.open(start + 5min); // the least recently used goes
    EXPECT_FALSE(sessions.token(second, start + 5min));
    EXPECT_TRUE(sessions.token(first, start + 5min));

    // An hour after its last use at 5 min, idle exactly the limit, the session is gone.
    EXPECT_FALSE(sessions.token(third, start + 5min + 1h)) << "idle for an hour";
    sessions.close(first);
    EXPECT_FALSE(sessions.token(first, start + 6min));
}

} // namespace
} // namespace precivox
