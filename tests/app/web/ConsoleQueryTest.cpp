/*
 * Checks how the console reads its query strings: `dayRangeOf` turns optional `from` and `to` into
 * a day range, and `daysOf` turns `days` into a count no larger than the days kept. `outcome` runs
 * a parse and turns a 400 `HttpError` into "400 " plus its message, so each case is one query and
 * one expected string. Valid and refused input then sit in the same table.
 */
#include "ConsoleQuery.h"

#include "WebRequest.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace precivox {
namespace {

// A fixed today makes the defaults predictable: with no query the range is the seven days ending
// on it, 2026-03-04..2026-03-10.
const LocalDate kToday{2026, 3, 10};

// The answer, or the 400's message.
template <typename Parse> std::string outcome(Parse parse) {
    try {
        return parse();
    } catch (const HttpError& error) {
        // Only a 400 is expected here; any other status fails the test, but its message is still
        // returned for the comparison.
        EXPECT_EQ(error.status(), HttpStatus::BadRequest);
        return std::string("400 ") + error.what();
    }
}

std::string range(const char* query) {
    return outcome([&] {
        const DayRange days = dayRangeOf(QUrlQuery(query), kToday);
        // The range is spelled "from..to" so one string holds both ends.
        return days.from.toString() + ".." + days.to.toString();
    });
}

std::string days(const char* query, int kept) {
    return outcome([&] { return std::to_string(daysOf(QUrlQuery(query), kept)); });
}

TEST(ConsoleQuery, DaysOfTheHistoryFromAndTo) {
    const struct {
        const char* query;
        std::string answer;
    } cases[] = {
        {"", "2026-03-04..2026-03-10"},
        {"from=2026-03-01", "2026-03-01..2026-03-10"},
        {"to=2026-02-28", "2026-02-22..2026-02-28"},
        {"from=2025-12-31&to=2026-01-01", "2025-12-31..2026-01-01"},
        {"from=2026-03-10&to=2026-03-10", "2026-03-10..2026-03-10"},
        {"from=2001-01-01&to=2001-01-31", "2001-01-01..2001-01-31"},
        {"from=2026-13-01", "400 from: '2026-13-01' is not a date YYYY-MM-DD"},
        {"from=2026-3-1", "400 from: '2026-3-1' is not a date YYYY-MM-DD"},
        {"to=", "400 to: '' is not a date YYYY-MM-DD"},
        {"to=2026-02-30", "400 to: '2026-02-30' is not a date YYYY-MM-DD"},
        {"from=2026-03-11", "400 from: 2026-03-11 is after to 2026-03-10"},
        {"from=2026-03-02&to=2026-03-01", "400 from: 2026-03-02 is after to 2026-03-01"},
    };
    // A lone `to` moves the default start with it: to=2026-02-28 gives 2026-02-22, six days
    // before. A `from` later than today, or later than an explicit `to`, is refused.
    for (const auto& c : cases)
        EXPECT_EQ(range(c.query), c.answer) << c.query;
}

TEST(ConsoleQuery, DaysBackAtMostThoseKept) {
    const struct {
        const char* query;
        int kept;
        std::string answer;
    } cases[] = {
        {"", 90, "7"},
        {"", 3, "3"},
        {"days=1", 90, "1"},
        {"days=30", 90, "30"},
        {"days=365", 90, "90"},
        {"days=99999999999", 90, "400 days: not a whole number of 1 or more"},
        {"days=0", 90, "400 days: not a whole number of 1 or more"},
        {"days=-1", 90, "400 days: not a whole number of 1 or more"},
        {"days=1.5", 90, "400 days: not a whole number of 1 or more"},
        {"days=x", 90, "400 days: not a whole number of 1 or more"},
    };
    // The default of 7 and any asked number are both capped by kept: no query with kept 3 gives 3,
    // and days=365 with kept 90 gives 90. Zero, negatives, fractions, text and numbers too large
    // to read are all refused.
    for (const auto& c : cases)
        EXPECT_EQ(days(c.query, c.kept), c.answer) << c.query;
}

} // namespace
} // namespace precivox
