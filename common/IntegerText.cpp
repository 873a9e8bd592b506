/*
 * Reads integer text into int32 by accumulating a 64-bit magnitude and then applying the base's
 * range, and wraps that parse as a throwing form and a defaulting form. parseDecimal is a
 * separate, stricter reader for unsigned values with a caller's limit.
 */
#include "IntegerText.h"

#include "Errors.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace precivox {

namespace {

int digitValue(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    // Letters beyond the base's digits are refused, so 'a' fails in decimal.
    return value < base ? value : -1;
}

} // namespace

std::optional<int32_t> parseInteger(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Empty text, or a sign or prefix with no digits after it, is refused.
    if (i == text.size())
        return std::nullopt;
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        int digit = digitValue(text[i], base);
        if (digit < 0)
            return std::nullopt;
        magnitude = magnitude * base + digit;
        // Checking after every digit keeps the 64-bit accumulator from overflowing: more than 32
        // bits fails at once.
        if (magnitude > 0xFFFFFFFFull)
            return std::nullopt;
    }
    int64_t value;
    if (base == 16) {
        // Hexadecimal reinterprets the 32 bits as signed: $FFFFFFFF is 4294967295, which becomes
        // -1.
        value = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
    } else {
        // Decimal allows one more on the negative side: -2147483648 passes, 2147483648 without a
        // sign fails.
        if (magnitude > (negative ? 2147483648ull : 2147483647ull))
            return std::nullopt;
        value = static_cast<int64_t>(magnitude);
    }
    // Negating in int64 keeps -2147483648 from overflowing before the cast.
    if (negative)
        value = -value;
    return static_cast<int32_t>(value);
}

int32_t StrToInt(std::string_view text) {
    if (auto value = parseInteger(text))
        return *value;
    throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
}

int32_t StrToIntDef(std::string_view text, int32_t fallback) {
    return parseInteger(text).value_or(fallback);
}

std::optional<uint64_t> parseDecimal(std::string_view text, uint64_t max) {
    // The digit check refuses signs, blanks and empty text before from_chars; values beyond 64
    // bits then fail as from_chars errors.
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > max)
        return std::nullopt;
    return value;
}

} // namespace precivox
