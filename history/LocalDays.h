#pragma once

#include "HistoryRecords.h"

#include <compare>
#include <string>
#include <string_view>

namespace precivox {

// A calendar day of the box's local time, where the store's days begin and end. The time
// zone is the process's (TZ, else /etc/localtime).
struct LocalDate {
    int year = 1970;
    int month = 1;
    int day = 1;

    auto operator<=>(const LocalDate&) const = default;
    // YYYY-MM-DD
    std::string toString() const;
};

// "YYYY-MM-DD", a real day from 1970 to 9999; raises ConversionError naming the text.
LocalDate parseLocalDate(std::string_view text);

LocalDate addDays(LocalDate date, int days);
LocalDate localDateOf(UtcTime time);
// The day's first moment: its local midnight, or the first moment after it when a change
// of the clocks skips midnight.
UtcTime startOfLocalDay(LocalDate date);
// The start of the local hour that holds `time`. Where the clock's offset is not whole
// hours (UTC+05:30), a local hour starts at half past a UTC one.
UtcTime startOfLocalHour(UtcTime time);

} // namespace precivox
