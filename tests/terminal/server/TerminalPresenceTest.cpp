/*
 * Drives TerminalPresence with explicit time points counted from the clock's zero and checks the
 * log lines it writes. A departure is logged with how long the terminal stayed, a bound terminal
 * away for more than 60 s is warned of once, and its return is logged only after such a warning.
 * The constructor takes the bindings of numbers to an optional address, plus the time from which
 * absences are measured. Departures from one host are limited to ten logged per minute, while the
 * counters still count them all.
 */
#include "TerminalPresence.h"

#include "LogCapture.h"

#include <algorithm>
#include <arpa/inet.h>
#include <gmock/gmock.h>

namespace precivox {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

uint32_t address(const char* dotted) {
    in_addr value{};
    inet_pton(AF_INET, dotted, &value);
    return value.s_addr;
}

// Value-initialized, so it is the clock's epoch and every time below is an offset from it.
const TerminalPresence::Clock::time_point kStart{};

// Durations under a minute show seconds; 185 s shows as 3 min 05 s; 7620 s shows as 2 h 07 min,
// with the seconds dropped once hours appear.
TEST(TerminalPresence, ADepartureIsAWarningWithNumberAddressAndHowLongItStayed) {
    test::LogCapture log;
    TerminalPresence presence({}, kStart);
    const struct {
        std::chrono::seconds stayed;
        const char* said;
    } cases[] = {
        {45s, "precivox terminal server: terminal 3 (127.0.0.2) disconnected after 45 s connected"},
        {185s, "precivox terminal server: terminal 3 (127.0.0.2) disconnected after 3 min 05 s "
               "connected"},
        {7620s, "precivox terminal server: terminal 3 (127.0.0.2) disconnected after 2 h 07 min "
                "connected"},
    };
    for (const auto& c : cases) {
        log.clear();
        presence.welcomed(3, address("127.0.0.2"), kStart);
        EXPECT_TRUE(presence.connectedSince(3));
        presence.gone(3, 0, kStart + c.stayed);
        EXPECT_EQ(log.text(), std::string(c.said) + "\n");
        EXPECT_FALSE(presence.connectedSince(3));
    }
    EXPECT_EQ(presence.welcomedCount(), 3u);
    EXPECT_EQ(presence.goneCount(), 3u);

    log.clear();
    // A number that was never welcomed neither logs nor counts a departure.
    presence.gone(9, 0, kStart); // never registered: not a departure
    EXPECT_THAT(log.text(), IsEmpty());
    EXPECT_EQ(presence.goneCount(), 3u);
}

TEST(TerminalPresence, ABoundTerminalAwayForAMinuteIsOneWarningAndItsReturnOneLine) {
    test::LogCapture log;
    // Terminal 8 is bound to no valid address, which the warning states in place of an address.
    TerminalPresence presence({{7, address("10.0.0.57")}, {8, std::nullopt}}, kStart);
    presence.checkAbsences(kStart + 60s);
    EXPECT_THAT(log.text(), IsEmpty()) << "60 s is not more than 60 s";

    presence.welcomed(7, address("10.0.0.57"), kStart + 30s);
    // At 61 s terminal 8 has been away for more than 60 s and is warned of; at 300 s it is not
    // warned of again.
    presence.checkAbsences(kStart + 61s);
    presence.checkAbsences(kStart + 300s);
    EXPECT_EQ(log.text(), "precivox terminal server: terminal 8, bound to no valid address, has "
                          "been away for more than 60 s\n")
        << "terminal 7 came in time; terminal 8 is warned of once";

    log.clear();
    // Welcomed at 30 s and gone at 100 s, so it stayed 1 min 10 s. Its absence is then counted
    // from 100 s: at 150 s it is 50 s, with no warning, and at 161 s it is 61 s, which brings one
    // warning. The return at 400 s comes after 300 s away.
    presence.gone(7, 0, kStart + 100s);
    presence.checkAbsences(kStart + 150s);
    EXPECT_THAT(log.text(), Not(HasSubstr("away")));
    presence.checkAbsences(kStart + 161s);
    presence.checkAbsences(kStart + 200s);
    presence.welcomed(7, address("10.0.0.57"), kStart + 400s);
    EXPECT_EQ(
        log.text(),
        "precivox terminal server: terminal 7 (10.0.0.57) disconnected after 1 min 10 s "
        "connected\n"
        "precivox terminal server: terminal 7, bound to 10.0.0.57, has been away for more "
        "than 60 s\n"
        "precivox terminal server: terminal 7 is back from 10.0.0.57 after 5 min 00 s away\n");

    log.clear();
    // The return comes 10 s after leaving and before any check, so there was no warning and no
    // back line is written.
    presence.gone(7, 0, kStart + 410s);
    presence.welcomed(7, address("10.0.0.57"), kStart + 420s);
    EXPECT_THAT(log.text(), Not(HasSubstr("back"))) << "a return without a warning is not news";
}

TEST(TerminalPresence, AHostWhoseTerminalsComeAndGoCannotFillTheLog) {
    test::LogCapture log;
    TerminalPresence presence({}, kStart);
    for (int i = 0; i < 25; ++i) {
        presence.welcomed(100 + i, address("127.0.0.9"), kStart + 1s * i);
        presence.gone(100 + i, 8, kStart + 1s * i);
    }
    presence.welcomed(1, address("127.0.0.2"), kStart);
    presence.gone(1, 0, kStart + 30s);
    const std::string flood = log.text();
    EXPECT_EQ(std::count(flood.begin(), flood.end(), '\n'), 21)
        << "ten departures a minute from 127.0.0.9, each with its dropped scans, and the other "
           "host's own:\n"
        << flood;
    EXPECT_THAT(flood, HasSubstr("terminal 109 gone: 8 of its scans dropped unanswered"));
    EXPECT_THAT(flood, HasSubstr("terminal 1 (127.0.0.2) disconnected"));
    EXPECT_EQ(presence.goneCount(), 26u) << "every departure counts, logged or not";

    log.clear();
    presence.welcomed(200, address("127.0.0.9"), kStart + 70s);
    presence.gone(200, 0, kStart + 70s);
    EXPECT_THAT(log.text(), HasSubstr("15 departures from 127.0.0.9 were left out of the log\n"));
    EXPECT_THAT(log.text(), HasSubstr("terminal 200 (127.0.0.9) disconnected"));
}

TEST(TerminalPresence, UnboundTerminalsAreNeverWatched) {
    test::LogCapture log;
    TerminalPresence presence({}, kStart);
    // With no bindings nothing is watched, so even an hour later checkAbsences logs nothing.
    EXPECT_FALSE(presence.watchesAbsences());
    presence.welcomed(4, address("127.0.0.2"), kStart);
    presence.gone(4, 0, kStart + 1s);
    log.clear();
    presence.checkAbsences(kStart + 1h);
    EXPECT_THAT(log.text(), IsEmpty());
}

} // namespace
} // namespace precivox
