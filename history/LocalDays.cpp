/*
 * Converts between UTC instants and calendar days and hours of the process's local time zone. Date
 * arithmetic uses std::chrono's civil calendar; anything depending on the zone goes through the C
 * library's localtime_r and mktime.
 */
#include "LocalDays.h"

#include "Errors.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace precivox {

namespace {

using namespace std::chrono;

std::chrono::year_month_day calendarOf(LocalDate date) {
    return year{date.year} / month{static_cast<unsigned>(date.month)} /
           day{static_cast<unsigned>(date.day)};
}

LocalDate dateOf(std::chrono::year_month_day calendar) {
    return {static_cast<int>(calendar.year()), static_cast<int>(unsigned(calendar.month())),
            static_cast<int>(unsigned(calendar.day()))};
}

std::tm localTimeOf(UtcTime time) {
    const std::time_t seconds = system_clock::to_time_t(floor<std::chrono::seconds>(time));
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::string LocalDate::toString() const {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

LocalDate parseLocalDate(std::string_view text) {
    const auto malformed = [&] {
        return ConversionError("'" + std::string(text) + "' is not a date YYYY-MM-DD");
    };
    // Shape first: exactly ten characters with dashes at 4 and 7, then a digit everywhere else, so
    // a one-digit month fails here.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        throw malformed();
    int fields[3] = {0, 0, 0};
    const std::size_t starts[3] = {0, 5, 8}, ends[3] = {4, 7, 10};
    for (int field = 0; field < 3; ++field)
        for (std::size_t i = starts[field]; i < ends[field]; ++i) {
            if (!isDigit(text[i]))
                throw malformed();
            fields[field] = fields[field] * 10 + (text[i] - '0');
        }
    const LocalDate date{fields[0], fields[1], fields[2]};
    // ok() rejects a month 13 or a day past the month's end, such as the 30th of February; years
    // before 1970 are refused as well.
    if (date.year < 1970 || !calendarOf(date).ok())
        throw malformed();
    return date;
}

LocalDate addDays(LocalDate date, int days) {
    // Going through sys_days makes months and years roll over: adding 1 to the 31st of a 31-day
    // month gives the 1st of the next; days may be negative.
    return dateOf(year_month_day{sys_days{calendarOf(date)} + std::chrono::days{days}});
}

LocalDate localDateOf(UtcTime time) {
    const std::tm local = localTimeOf(time);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

UtcTime startOfLocalDay(LocalDate date) {
    std::tm midnight{};
    midnight.tm_year = date.year - 1900;
    midnight.tm_mon = date.month - 1;
    midnight.tm_mday = date.day;
    midnight.tm_isdst = -1; // whichever the zone's rules say for that moment
    return system_clock::from_time_t(std::mktime(&midnight));
}

UtcTime startOfLocalHour(UtcTime time) {
    // The offset in force at that moment: on the night the clocks go back, the repeated
    // hour is two hours, each with its own offset.
    const seconds offset{localTimeOf(time).tm_gmtoff};
    // Shifted into local seconds, floored to the hour and shifted back: at UTC+05:30, 10:10 UTC is
    // 15:40 local, floored to 15:00, which is 09:30 UTC.
    const auto local = floor<seconds>(time) + offset;
    return floor<hours>(local) - offset;
}

} // namespace precivox
