/*
 * Reads one cell of a ResultSet as typed values. Every accessor goes through raw(), which gives no
 * value when the field has no current row or the cell is null. value() turns the cell's text into
 * a Variant by the column's kind. The integer, currency and date accessors convert that Variant,
 * while the floating ones parse the text themselves.
 */
#include "Field.h"

#include "Errors.h"
#include "ValueText.h"

namespace precivox {

namespace {

[[noreturn]] void notAFloat(std::string_view text) {
    throw ConversionError("'" + std::string(text) + "' is not a valid floating point value");
}

} // namespace

// With no current row the result is empty, and every cell reads as null.
ResultSet::Cell Field::raw() const {
    if (!row_)
        return std::nullopt;
    return rows_->cell(*row_, column_);
}

bool Field::isNull() const {
    return !raw();
}

int32_t Field::asInteger() const {
    return isNull() ? 0 : value().toInt32();
}

int64_t Field::asLargeInt() const {
    return isNull() ? 0 : value().toInt64();
}

double Field::asFloat() const {
    const ResultSet::Cell text = raw();
    if (!text)
        return 0;
    // A date-time's text is never read as a number, whatever parseDouble would make of it.
    if (kind() == ColumnKind::dateTime)
        notAFloat(*text);
    // Read from the text itself: a decimal's digits beyond a currency's four stay.
    if (auto number = parseDouble(*text))
        return *number;
    notAFloat(*text);
}

long double Field::asExtended() const {
    const ResultSet::Cell text = raw();
    if (!text)
        return 0;
    if (kind() == ColumnKind::dateTime)
        notAFloat(*text);
    if (auto number = parseLongDouble(*text))
        return *number;
    notAFloat(*text);
}

Currency Field::asCurrency() const {
    return isNull() ? Currency{} : value().toCurrency();
}

std::string Field::asString() const {
    const ResultSet::Cell text = raw();
    return text ? std::string(*text) : std::string();
}

DateTime Field::asDateTime() const {
    return isNull() ? DateTime{} : value().toDateTime();
}

Variant Field::value() const {
    const ResultSet::Cell text = raw();
    if (!text)
        return {};
    switch (kind()) {
    case ColumnKind::integer:
        if (auto number = parseInt64(*text))
            return *number;
        // Only an unsigned BIGINT beyond int64 gets here.
        if (auto number = parseDouble(*text))
            return *number;
        break;
    case ColumnKind::real:
        if (auto number = parseDouble(*text))
            return *number;
        break;
    // When fromDecimalText raises, the text is tried as a real. The error below follows only when
    // that fails too.
    case ColumnKind::decimal:
        try {
            return Currency::fromDecimalText(*text);
        } catch (const ConversionError&) {
            if (auto number = parseDouble(*text))
                return *number;
        }
        break;
    case ColumnKind::dateTime:
        if (auto date = parseDateTime(*text))
            return *date;
        break;
    case ColumnKind::text:
        return std::string(*text);
    }
    // Reached only by a break: the text could not be read as the column's kind.
    throw ConversionError("'" + std::string(*text) + "' is not a valid value of column " + name());
}

} // namespace precivox
