/*
 * Converts between the screens' UTF-8 text messages and the program's Latin-1 protocol lines, and
 * gives the byte size of a server's WebSocket frame.
 */
#include "ScreenMessages.h"

#include "Latin1.h"

namespace precivox {

namespace {

constexpr std::size_t kShortPayload = 125;    // its length in the frame's second byte
constexpr std::size_t kMediumPayload = 65535; // in 16 more bits; beyond, in 64

} // namespace

ScreenMessage screenMessage(std::string_view utf8) {
    auto latin1 = utf8ToLatin1Exactly(utf8);
    if (!latin1)
        return {ScreenMessage::Kind::badText, {}};
    // The length is checked after conversion, so a message of up to twice kMaxLineLength UTF-8
    // bytes can still fit.
    if (latin1->size() > kMaxLineLength)
        return {ScreenMessage::Kind::tooLong, {}};
    return {ScreenMessage::Kind::line, std::move(*latin1)};
}

std::string screenText(std::string_view line) {
    if (line.ends_with('\n'))
        line.remove_suffix(1);
    return latin1ToUtf8(line);
}

std::size_t webSocketFrameSize(std::size_t payload) {
    // Example: 125 gives 2+0+125 = 127; 126 gives 2+2+126 = 130; 70000 gives 2+8+70000 = 70010.
    const std::size_t length = payload <= kShortPayload ? 0 : payload <= kMediumPayload ? 2 : 8;
    return 2 + length + payload;
}

} // namespace precivox
