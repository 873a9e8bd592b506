#include "Latin1.h"

#include <gtest/gtest.h>

namespace precivox {
namespace {

TEST(Latin1, ConvertsBothWaysAndMarksWhatDoesNotFit) {
    EXPECT_EQ(latin1ToUtf8("A\xE7\xFA"
                           "car"),
              "Aç\xC3\xBA"
              "car");
    EXPECT_EQ(utf8ToLatin1("Açúcar"), "A\xE7\xFA"
                                      "car");
    EXPECT_EQ(utf8ToLatin1("€"), "?");
    EXPECT_EQ(utf8ToLatin1("\xC3"), "?");
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    EXPECT_EQ(utf8ToLatin1(latin1ToUtf8(all)), all);
}

// What a peer sends is taken as it is or refused, never changed.
TEST(Latin1, ExactConversionRefusesWhatDoesNotFit) {
    struct Case {
        const char* utf8;
        std::optional<std::string> latin1;
    } cases[] = {
        {"SCAN 789", "SCAN 789"},
        {"Açúcar ÿ", "A\xE7\xFA"
                     "car \xFF"},
        {"\xC2\x80", "\x80"},
        {"€", std::nullopt},        // beyond Latin-1
        {"Ā", std::nullopt},        // U+0100, the first beyond
        {"\xC3", std::nullopt},     // cut short
        {"\xC3(", std::nullopt},    // no continuation byte
        {"\xC1\xA9", std::nullopt}, // an overlong ASCII
        {"\xE9", std::nullopt},     // Latin-1 itself, not UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8ToLatin1Exactly(c.utf8), c.latin1) << c.utf8;
}

} // namespace
} // namespace precivox
