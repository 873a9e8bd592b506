#pragma once

#include "Protocol.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace precivox {

// A screen speaks the terminals' line protocol over WebSocket text messages: UTF-8 there,
// Latin-1 inside the program. These are the transport's rules for turning one into the other.

// The longest text message that can hold a line: each Latin-1 byte is two in UTF-8 at most.
inline constexpr std::size_t kMaxScreenMessage = 2 * kMaxLineLength;

struct ScreenMessage {
    enum class Kind {
        line,    // `line` holds it in Latin-1, for the session core
        badText, // a character beyond Latin-1: answered ERROR bad text, dropped
        tooLong, // over kMaxLineLength bytes in Latin-1: the connection is closed (1009)
    };
    Kind kind;
    std::string line;
};

// A text message as received (UTF-8).
ScreenMessage screenMessage(std::string_view utf8);

// The text message that carries a protocol line (Latin-1, with its LF): UTF-8, without it.
std::string screenText(std::string_view line);

// The bytes a server's WebSocket frame takes for a payload of `payload` bytes: its header
// (unmasked) and the payload.
std::size_t webSocketFrameSize(std::size_t payload);

} // namespace precivox
