/*
 * Tests LoginFailureLog, which limits the log lines for failed console logins per IPv4 address.
 * The first failure from an address is logged and opens a minute; later ones within that minute
 * are only counted, and the count is added to the next line logged for it. Times are passed in
 * from a fixed start, so each case is exact.
 */
#include "LoginFailureLog.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

namespace precivox {
namespace {

using namespace std::chrono_literals;

// Addresses are printed most significant byte first, so 0xC0A80028 reads as 192.168.0.40.
constexpr uint32_t kGuesser = 0xC0A80028;  // 192.168.0.40
constexpr uint32_t kOperator = 0xC0A80029; // 192.168.0.41

TEST(LoginFailureLog, OneLineAMinutePerAddressWithTheCountOfTheRest) {
    test::LogCapture log;
    LoginFailureLog failures;
    const LoginFailureLog::Clock::time_point start{};
    // Guesser: logged at 0 s, silent at 10 s and 30 s, logged at 61 s with "2 more", logged plain
    // at 130 s since the minute opened at 61 s has passed. The operator's own minute is kept
    // apart.
    failures.failed(kGuesser, start);
    failures.failed(kGuesser, start + 10s);
    failures.failed(kOperator, start + 20s);
    failures.failed(kGuesser, start + 30s);
    failures.failed(kGuesser, start + 61s);
    failures.failed(kGuesser, start + 130s);
    EXPECT_EQ(log.text(), "console login from 192.168.0.40 failed: wrong password\n"
                          "console login from 192.168.0.41 failed: wrong password\n"
                          "console login from 192.168.0.40 failed: wrong password (2 more failed "
                          "logins from it left out of the log)\n"
                          "console login from 192.168.0.40 failed: wrong password\n");
}

TEST(LoginFailureLog, ALockOutIsSaidAsItStartsWithTheFailuresLeftOut) {
    test::LogCapture log;
    LoginFailureLog failures;
    const LoginFailureLog::Clock::time_point start{};
    for (int i = 0; i < 5; ++i)
        failures.failed(kGuesser, start + 1s * i);
    // The lock-out is logged at once and carries the four silenced failures, so the failure at 70
    // s has none left to report.
    failures.lockedOut(kGuesser, start + 4s);
    failures.failed(kGuesser, start + 70s);
    EXPECT_EQ(log.text(), "console login from 192.168.0.40 failed: wrong password\n"
                          "console logins from 192.168.0.40 refused for a minute: too many wrong "
                          "passwords (4 more failed logins from it left out of the log)\n"
                          "console login from 192.168.0.40 failed: wrong password\n");
}

// A flood of addresses cannot grow it: past its capacity, addresses still within their
// minute keep their places and newcomers go unsaid until one is over.
TEST(LoginFailureLog, AFloodOfAddressesCannotGrowIt) {
    test::LogCapture log;
    // A 60 s window and room for two addresses.
    LoginFailureLog failures(60s, 2);
    const LoginFailureLog::Clock::time_point start{};
    failures.failed(1, start);
    failures.failed(2, start);
    // Address 3 comes while both places are still within their minute, so it goes unsaid.
    failures.failed(3, start + 1s);
    EXPECT_EQ(log.text(), "console login from 0.0.0.1 failed: wrong password\n"
                          "console login from 0.0.0.2 failed: wrong password\n");
    log.clear();
    // At 60 s the first two addresses' minute is over, so address 3 finds a place and is logged.
    failures.failed(3, start + 60s);
    EXPECT_EQ(log.text(), "console login from 0.0.0.3 failed: wrong password\n");
}

} // namespace
} // namespace precivox
