#include "LogText.h"

#include <gtest/gtest.h>

namespace precivox {
namespace {

using namespace std::string_literals;

// ESC, CR and the C1 controls (U+009B is a complete CSI to some terminals) must never
// reach a terminal or the journal raw; everything else stays as it was.
TEST(LogText, ControlCharactersAreWrittenAsEscapes) {
    const struct {
        std::string utf8;
        std::string escaped;
    } cases[] = {
        {"BEM VINDO à loja", "BEM VINDO à loja"},
        {"a\x1B[2Jb\rc", "a\\x1B[2Jb\\x0Dc"},
        {"\x7F\t"s + "\0"s, "\\x7F\\x09\\x00"},
        {"\xC2\x9B"
         "31m\xC2\xA0\xC2\x80",
         "\\x9B31m\xC2\xA0\\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escapedForLog(c.utf8), c.escaped) << c.utf8;

    EXPECT_EQ(quotedForLog("7891\"\\\x1B\x9B\xE7"), R"("7891\"\\\x1B\x9Bç")");
    EXPECT_EQ(oneLine("a\r\nb\rc\nd"), "a | b | c | d");
}

} // namespace
} // namespace precivox
