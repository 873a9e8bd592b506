#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace precivox {

// How the store's scales print their EAN-13 labels: the leading digits that mark a label,
// where the item's code stands, and how the code finds the product.
struct ScaleLabelLayout {
    enum class Lookup { ownBarcode, productId };

    std::vector<std::string> prefixes;
    int codeFirst = 0, codeLast = 0; // 1-based positions within the 13 digits
    Lookup lookup = Lookup::ownBarcode;
};

// The layout from the texts of the keys Prefixos, Codigo and Busca. Raises
// std::invalid_argument naming the key and its value when one is malformed.
ScaleLabelLayout parseScaleLabelLayout(std::string_view prefixos, std::string_view codigo,
                                       std::string_view busca);

// A scanned label, read by a layout.
struct ScaleLabel {
    std::string code;  // the item's code
    std::string value; // the digits after it up to the check digit: weight or price
    bool checkDigitValid = false;
};

// The label a barcode is, or nothing when it is not 13 digits starting with a prefix.
std::optional<ScaleLabel> readScaleLabel(const ScaleLabelLayout& layout, std::string_view barcode);

// The product's own barcode by the convention most scales and back-office systems share:
// the label with every digit after the code set to 0 and its check digit recomputed.
std::string ownBarcodeOfLabel(const ScaleLabelLayout& layout, std::string_view label);

// The item code as a product id, or nothing when it is beyond the ids there can be.
std::optional<int32_t> productIdOfCode(std::string_view code);

// The EAN-13 check digit of the first 12 digits.
char ean13CheckDigit(std::string_view first12);

} // namespace precivox
