/*
 * Reads the EAN-13 labels that store scales print. parseScaleLabelLayout turns the three settings
 * texts into a layout and raises std::invalid_argument on a malformed one. readScaleLabel then
 * takes a 13-digit barcode that starts with a listed prefix and splits out the item code and the
 * digits after it. ownBarcodeOfLabel and productIdOfCode turn that code into something the product
 * can be found by.
 */
#include "ScaleLabel.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace precivox {

namespace {

constexpr size_t kLabelLength = 13;
// The code never covers the check digit.
constexpr int kLastCodePosition = 12;

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::invalid_argument malformed(std::string_view key, std::string_view value,
                                std::string_view expected) {
    return std::invalid_argument("[Etiquetas] " + std::string(key) + "=" + std::string(value) +
                                 " is not " + std::string(expected));
}

// Words are split on spaces, tabs or commas, and the empty words left by repeated separators are
// skipped: "20, 21" gives 20 and 21. A text made only of separators raises.
std::vector<std::string> prefixesOf(std::string_view text) {
    std::vector<std::string> prefixes;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find_first_of(" \t,", at);
        const std::string_view word = text.substr(at, end == text.npos ? text.npos : end - at);
        if (!word.empty()) {
            if (!allDigits(word) || word.size() >= kLabelLength)
                throw malformed("Prefixos", text, "a list of leading digits");
            prefixes.emplace_back(word);
        }
        at = end == text.npos ? text.size() : end + 1;
    }
    if (prefixes.empty())
        throw malformed("Prefixos", text, "a list of leading digits");
    return prefixes;
}

// Any text that is not wholly a number reads as 0, which the range check in parseScaleLabelLayout
// then rejects.
int positionOf(std::string_view text) {
    int position = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), position);
    if (error != std::errc() || end != text.data() + text.size())
        return 0;
    return position;
}

} // namespace

ScaleLabelLayout parseScaleLabelLayout(std::string_view prefixos, std::string_view codigo,
                                       std::string_view busca) {
    ScaleLabelLayout layout;
    layout.prefixes = prefixesOf(prefixos);

    const size_t dash = codigo.find('-');
    layout.codeFirst = dash == codigo.npos ? 0 : positionOf(codigo.substr(0, dash));
    layout.codeLast = dash == codigo.npos ? 0 : positionOf(codigo.substr(dash + 1));
    // Codigo "3-7" gives positions 3 and 7; "0-5", "7-3" and "2-13" are rejected.
    if (layout.codeFirst < 1 || layout.codeFirst > layout.codeLast ||
        layout.codeLast > kLastCodePosition)
        throw malformed("Codigo", codigo, "FIRST-LAST, positions from 1 to 12");

    if (busca == "barras")
        layout.lookup = ScaleLabelLayout::Lookup::ownBarcode;
    else if (busca == "produto_id")
        layout.lookup = ScaleLabelLayout::Lookup::productId;
    else
        throw malformed("Busca", busca, "barras or produto_id");
    return layout;
}

// A code too large for int32_t fails to parse and gives nothing; leading zeros are accepted, so
// "00042" gives 42.
std::optional<int32_t> productIdOfCode(std::string_view code) {
    int32_t id = 0;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), id);
    if (error != std::errc() || end != code.data() + code.size())
        return std::nullopt;
    return id;
}

// Digits at even 0-based positions weigh 1 and odd ones weigh 3, and the check digit lifts the sum
// to a multiple of ten: a sum of 87 gives 3 and a sum of 90 gives 0.
char ean13CheckDigit(std::string_view first12) {
    int sum = 0;
    for (size_t i = 0; i < first12.size(); ++i)
        sum += (first12[i] - '0') * (i % 2 == 0 ? 1 : 3);
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

std::optional<ScaleLabel> readScaleLabel(const ScaleLabelLayout& layout, std::string_view barcode) {
    if (barcode.size() != kLabelLength || !allDigits(barcode))
        return std::nullopt;
    const bool marked = std::any_of(layout.prefixes.begin(), layout.prefixes.end(),
                                    [&](const std::string& p) { return barcode.starts_with(p); });
    if (!marked)
        return std::nullopt;
    ScaleLabel label;
    const auto first = static_cast<size_t>(layout.codeFirst - 1);
    const auto last = static_cast<size_t>(layout.codeLast);
    // With positions 3-7 the code is digits 3 to 7 and the value is digits 8 to 12, stopping
    // before the check digit.
    label.code = barcode.substr(first, last - first);
    label.value = barcode.substr(last, kLabelLength - 1 - last);
    // A wrong check digit still yields a label; the caller reads checkDigitValid.
    label.checkDigitValid = ean13CheckDigit(barcode.substr(0, 12)) == barcode[12];
    return label;
}

std::string ownBarcodeOfLabel(const ScaleLabelLayout& layout, std::string_view label) {
    // With the code ending at digit 7, "2012345678901" becomes "201234500000", followed by its own
    // check digit.
    std::string own(label.substr(0, static_cast<size_t>(layout.codeLast)));
    own.append(kLabelLength - 1 - own.size(), '0');
    own += ean13CheckDigit(own);
    return own;
}

} // namespace precivox
