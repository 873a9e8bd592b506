/*
 * Checks the conversion between a screen's UTF-8 text and the Latin-1 lines the terminal core
 * handles. screenMessage sorts incoming text into a line, a line too long or bad text. screenText
 * turns a core line back into UTF-8 without its line end. webSocketFrameSize adds the WebSocket
 * header to a payload length.
 */
#include "ScreenMessages.h"

#include <gtest/gtest.h>

namespace precivox {
namespace {

using Kind = ScreenMessage::Kind;

TEST(ScreenMessages, TakesLatin1LinesWithinTheLimitAndNothingElse) {
    const std::string longest(kMaxLineLength, 'a');
    std::string accents;
    for (std::size_t i = 0; i < kMaxLineLength; ++i)
        accents += "é"; // two bytes each here, one in the line
    const struct {
        const char* name;
        std::string utf8;
        Kind kind;
        std::string line;
    } cases[] = {
        {"a line", "SCAN 789", Kind::line, "SCAN 789"},
        {"accents", "CONFIG Pão", Kind::line, "CONFIG P\xE3o"},
        {"a CR kept for the core", "SCAN 1\r", Kind::line, "SCAN 1\r"},
        {"the longest line", longest, Kind::line, longest},
        {"the longest line, all accents", accents, Kind::line, std::string(kMaxLineLength, '\xE9')},
        {"one byte too long", longest + "a", Kind::tooLong, ""},
        {"one accent too long", accents + "é", Kind::tooLong, ""},
        {"beyond Latin-1", "SCAN 1 €", Kind::badText, ""},
        {"malformed", "SCAN \xC3", Kind::badText, ""},
    };
    for (const auto& c : cases) {
        const ScreenMessage message = screenMessage(c.utf8);
        EXPECT_EQ(message.kind, c.kind) << c.name;
        EXPECT_EQ(message.line, c.line) << c.name;
    }
    // The longest all-accent line is 2 × kMaxLineLength bytes of UTF-8, so any smaller message
    // bound would refuse a line that fits.
    EXPECT_EQ(kMaxScreenMessage, accents.size()) << "Qt's bound lets the longest line through";
}

TEST(ScreenMessages, SendsLinesAsUtf8WithoutTheirLineEnd) {
    EXPECT_EQ(screenText("PRICE P\xC3O\t4,99\n"), "PRICE PÃO\t4,99");
    EXPECT_EQ(screenText("ALIVE\n"), "ALIVE");
    EXPECT_EQ(screenText(""), "");
}

TEST(ScreenMessages, CountsTheFrameAroundAPayload) {
    // Payloads up to 125 bytes take a 2-byte header, up to 65535 a 4-byte one with a 16-bit
    // length, and beyond that 10 bytes with a 64-bit length: 126 gives 130, 65536 gives 65546.
    EXPECT_EQ(webSocketFrameSize(5), 7u);
    EXPECT_EQ(webSocketFrameSize(125), 127u);
    EXPECT_EQ(webSocketFrameSize(126), 130u);
    EXPECT_EQ(webSocketFrameSize(65535), 65539u);
    EXPECT_EQ(webSocketFrameSize(65536), 65546u);
}

} // namespace
} // namespace precivox
