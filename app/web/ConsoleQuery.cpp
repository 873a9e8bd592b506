/*
 * Parses the query parameters of the console's reading routes. Each bad value becomes an HttpError
 * 400 whose message starts with the parameter's name. An absent or empty parameter falls back to
 * its default. Upper bounds clamp the value instead of refusing it.
 */
#include "ConsoleQuery.h"

#include "Errors.h"
#include "IntegerText.h"
#include "WebRequest.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

namespace precivox {

namespace {

constexpr int kDefaultRows = 100;
constexpr int kMostRows = 1000;

std::string valueOf(const QUrlQuery& query, const char* name) {
    return query.queryItemValue(name, QUrl::FullyDecoded).toStdString();
}

HttpError badRequest(const char* name, const std::string& why) {
    return HttpError(HttpStatus::BadRequest, std::string(name) + ": " + why);
}

// An absent date gives nullopt so the caller picks the default; a ConversionError from parsing
// becomes a 400 named after the parameter.
std::optional<LocalDate> dateOf(const QUrlQuery& query, const char* name) {
    if (!query.hasQueryItem(name))
        return std::nullopt;
    try {
        return parseLocalDate(valueOf(query, name));
    } catch (const ConversionError& error) {
        throw badRequest(name, error.what());
    }
}

} // namespace

// For example, "5000" gives 1000, while "0" or "abc" is refused with 400; empty or absent gives
// 100.
int limitOf(const QUrlQuery& query) {
    const QString given = query.queryItemValue("limit");
    if (given.isEmpty())
        return kDefaultRows;
    bool number = false;
    const int limit = given.toInt(&number);
    if (!number || limit < 1)
        throw badRequest("limit", "not a whole number from 1 to 1000");
    return std::min(limit, kMostRows);
}

// A value that parseDecimal refuses under the uint32 bound, such as "-1", answers 400.
std::size_t offsetOf(const QUrlQuery& query) {
    const std::string given = valueOf(query, "offset");
    if (given.empty())
        return 0;
    const auto offset = parseDecimal(given, std::numeric_limits<uint32_t>::max());
    if (!offset)
        throw badRequest("offset", "not a whole number of 0 or more");
    return static_cast<std::size_t>(*offset);
}

// With neither date, to is today and from is today minus 6, which makes seven days inclusive. With
// only to=T, from is T minus 6.
DayRange dayRangeOf(const QUrlQuery& query, LocalDate today) {
    const auto from = dateOf(query, "from");
    const auto to = dateOf(query, "to");
    DayRange range;
    range.to = to.value_or(today);
    range.from = from.value_or(addDays(range.to, 1 - DayRange::kDefaultDays));
    if (range.from > range.to)
        throw badRequest("from", range.from.toString() + " is after to " + range.to.toString());
    return range;
}

// kept caps the answer: with kept 3 and no days, the result is 3; days=30 with kept 90 gives 30.
int daysOf(const QUrlQuery& query, int kept) {
    const std::string given = valueOf(query, "days");
    if (given.empty())
        return std::min(DayRange::kDefaultDays, kept);
    const auto days = parseDecimal(given, std::numeric_limits<int32_t>::max());
    if (!days || *days < 1)
        throw badRequest("days", "not a whole number of 1 or more");
    return std::min(static_cast<int>(*days), kept);
}

} // namespace precivox
