#include "LocalDays.h"

#include "Errors.h"
#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

namespace precivox {
namespace {

using test::TimeZone;

UtcTime utc(std::int64_t seconds) {
    return timeOf(seconds * 1000);
}

TEST(LocalDays, DatesAreParsedOrRefusedNamingTheText) {
    EXPECT_EQ(parseLocalDate("2026-03-10"), (LocalDate{2026, 3, 10}));
    EXPECT_EQ(parseLocalDate("2024-02-29"), (LocalDate{2024, 2, 29}));
    EXPECT_EQ(parseLocalDate("2026-03-10").toString(), "2026-03-10");
    for (const char* text :
         {"2026-3-10", "2026-03-1", "2026/03/10", "2026-03-10 ", " 2026-03-10", "2025-02-29",
          "2026-13-01", "2026-00-10", "2026-04-31", "1969-12-31", "+026-03-10", "2026-03-1x", ""}) {
        try {
            parseLocalDate(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const ConversionError& error) {
            EXPECT_EQ(error.what(), "'" + std::string(text) + "' is not a date YYYY-MM-DD");
        }
    }
}

TEST(LocalDays, DayBoundsAndHourStartsFollowTheBoxsTimeZone) {
    {
        TimeZone saoPaulo("<-03>3");
        // 2026-03-10 00:00 local is 03:00 UTC; 02:59 UTC is still the 9th there.
        EXPECT_EQ(startOfLocalDay({2026, 3, 10}), utc(1773111600));
        EXPECT_EQ(localDateOf(utc(1773111600 - 1)), (LocalDate{2026, 3, 9}));
        EXPECT_EQ(startOfLocalHour(utc(1773111600 + 59 * 60)), utc(1773111600));
    }
    {
        TimeZone india("<+0530>-5:30");
        // 2026-03-10 09:40 local is 04:10 UTC; its hour began at 03:30 UTC.
        EXPECT_EQ(startOfLocalHour(utc(1773115800)), utc(1773113400));
        EXPECT_EQ(startOfLocalDay({2026, 3, 10}), utc(1773081000)); // 09th 18:30 UTC
    }
    {
        // Clocks go back at 02:00 local on 2026-11-01 (UTC-4 to UTC-5): 01:xx happens twice,
        // two hours each with its own start, and that day lasts 25 hours.
        TimeZone newYork("EST5EDT,M3.2.0,M11.1.0");
        const auto firstOne = utc(1793509200); // 01:00 EDT, 05:00 UTC
        EXPECT_EQ(startOfLocalHour(firstOne + std::chrono::minutes(30)), firstOne);
        EXPECT_EQ(startOfLocalHour(firstOne + std::chrono::minutes(90)),
                  firstOne + std::chrono::hours(1));
        EXPECT_EQ(startOfLocalDay({2026, 11, 2}) - startOfLocalDay({2026, 11, 1}),
                  std::chrono::hours(25));
    }
    EXPECT_EQ(addDays({2026, 2, 28}, 1), (LocalDate{2026, 3, 1}));
    EXPECT_EQ(addDays({2026, 1, 1}, -1), (LocalDate{2025, 12, 31}));
}

} // namespace
} // namespace precivox
