/*
 * Checks parseScaleLabelLayout, which turns the three [Etiquetas] strings into a layout or throws
 * invalid_argument naming the key and value it refused. Also checks readScaleLabel, which splits a
 * 13-digit label into item code and value.
 */
#include "ScaleLabel.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace precivox {
namespace {

TEST(ScaleLabel, LayoutsAreReadOrRefusedNamingTheKey) {
    const auto layout = parseScaleLabelLayout(" 2, 21  20", "2-6", "produto_id");
    EXPECT_EQ(layout.prefixes, (std::vector<std::string>{"2", "21", "20"}));
    EXPECT_EQ(layout.codeFirst, 2);
    EXPECT_EQ(layout.codeLast, 6);
    EXPECT_EQ(layout.lookup, ScaleLabelLayout::Lookup::productId);

    // Positions must be ascending and lie within 1 to 12. So a single number, a reversed range, 0
    // and 13 are all refused, as are an empty or non-numeric prefix list and an unknown lookup.
    const struct {
        const char *prefixos, *codigo, *busca, *message;
    } refused[] = {
        {"", "2-6", "barras", "[Etiquetas] Prefixos= is not a list of leading digits"},
        {"2 x", "2-6", "barras", "[Etiquetas] Prefixos=2 x is not a list of leading digits"},
        {"2", "2", "barras", "[Etiquetas] Codigo=2 is not FIRST-LAST, positions from 1 to 12"},
        {"2", "6-2", "barras", "[Etiquetas] Codigo=6-2 is not FIRST-LAST, positions from 1 to 12"},
        {"2", "2-13", "barras",
         "[Etiquetas] Codigo=2-13 is not FIRST-LAST, positions from 1 to 12"},
        {"2", "0-6", "barras", "[Etiquetas] Codigo=0-6 is not FIRST-LAST, positions from 1 to 12"},
        {"2", "2-6", "nome", "[Etiquetas] Busca=nome is not barras or produto_id"},
    };
    for (const auto& c : refused) {
        try {
            parseScaleLabelLayout(c.prefixos, c.codigo, c.busca);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(ScaleLabel, ReadsTheCodeAndTheValueOfLabelsOnly) {
    const auto layout = parseScaleLabelLayout("2", "2-6", "barras");
    // The positions are 1-based: "2-6" on "2012340012993" takes "01234". The value here is digits
    // 7 to 12, "001299", and the last digit is the check digit.
    const auto label = readScaleLabel(layout, "2012340012993");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->code, "01234");
    EXPECT_EQ(label->value, "001299");
    EXPECT_TRUE(label->checkDigitValid);
    // A wrong last digit still yields a label. It is flagged by checkDigitValid rather than
    // refused.
    EXPECT_FALSE(readScaleLabel(layout, "2012340012994")->checkDigitValid);
    // These are refused in turn: a code not starting with a listed prefix, 12 digits, 14 digits,
    // and a non-digit.
    for (const char* other : {"7891317202644", "201234001299", "20123400129930", "20123400129a3"})
        EXPECT_FALSE(readScaleLabel(layout, other)) << other;

    // The label's own barcode keeps the first six digits, zeros the value digits and ends with a
    // freshly computed check digit.
    EXPECT_EQ(ownBarcodeOfLabel(layout, "2012340012993"), "2012340000006");
    EXPECT_EQ(ean13CheckDigit("789131720264"), '4');
}

} // namespace
} // namespace precivox
