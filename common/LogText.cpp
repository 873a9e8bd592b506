/*
 * Prepares outside text for the log. escapedForLog writes control characters in UTF-8 as \xNN.
 * quotedForLog does the same for Latin-1, adds quoting and converts to UTF-8. oneLine replaces
 * line breaks.
 */
#include "LogText.h"

#include "Latin1.h"

#include <cstdio>

namespace precivox {

namespace {

bool isControl(unsigned code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

void appendCode(std::string& text, unsigned code) {
    char escape[8];
    // Four characters plus the terminator fit in eight bytes for any code up to 0xFF.
    std::snprintf(escape, sizeof escape, "\\x%02X", code);
    text += escape;
}

} // namespace

std::string escapedForLog(std::string_view utf8) {
    std::string escaped;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // The C1 controls are U+0080 to U+009F: 0xC2 then 0x80 to 0x9F.
        const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0u;
        // A C1 control is written by its code point, so C2 85 becomes \x85.
        if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            appendCode(escaped, next);
            ++i;
        } else if (isControl(byte) && byte < 0x80) {
            appendCode(escaped, byte);
        } else {
            escaped += utf8[i];
        }
    }
    return escaped;
}

std::string quotedForLog(std::string_view latin1) {
    std::string escaped = "\"";
    for (char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            escaped += '\\';
            escaped += c;
        } else if (isControl(byte)) {
            appendCode(escaped, byte);
        } else {
            escaped += latin1ToUtf8(std::string_view(&c, 1));
        }
    }
    return escaped + "\"";
}

std::string oneLine(std::string_view text) {
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        // CR LF counts as one break: 'a\r\nb' gives 'a | b', while LF CR gives two separators.
        // Near the end, compare looks only at what remains, so a final lone CR goes to the next
        // branch.
        if (text.compare(i, 2, "\r\n") == 0) {
            line += " | ";
            ++i;
        } else if (text[i] == '\r' || text[i] == '\n') {
            line += " | ";
        } else {
            line += text[i];
        }
    }
    return line;
}

} // namespace precivox
