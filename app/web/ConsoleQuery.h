#pragma once

#include "LocalDays.h"

#include <QUrlQuery>
#include <cstddef>

namespace precivox {

// The query parameters of the console's reading routes. Each raises HttpError 400 naming
// the parameter that is malformed.

// limit=N: rows of a list asked at once, 100 by default, at most 1,000.
int limitOf(const QUrlQuery& query);
// offset=M: the first row, 0 by default.
std::size_t offsetOf(const QUrlQuery& query);

// The days a question to the history asks about, both included, in the box's local time.
struct DayRange {
    static constexpr int kDefaultDays = 7;

    LocalDate from, to;
};

// from=YYYY-MM-DD and to=YYYY-MM-DD: by default the last 7 days up to today; `to` alone
// ends those 7 days, `from` alone starts the days up to today. `from` after `to` is refused.
DayRange dayRangeOf(const QUrlQuery& query, LocalDate today);
// days=N: the days back from today, today included, 7 by default and at most `kept`.
int daysOf(const QUrlQuery& query, int kept);

} // namespace precivox
