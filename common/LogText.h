#pragma once

#include <string>
#include <string_view>

namespace precivox {

// Texts from terminals and the database end up in the log, which is read on a terminal
// and in the journal: control characters in them must never reach either raw.

// A UTF-8 text with each control character (C0, DEL and the C1 range, which some
// terminals obey as escape sequences) written as \xNN.
std::string escapedForLog(std::string_view utf8);

// A Latin-1 text in double quotes, quotes and backslashes escaped with a backslash,
// control characters as \xNN, the rest as UTF-8.
std::string quotedForLog(std::string_view latin1);

// Line breaks (CR LF, CR or LF) shown as " | ", so a text fits one line of the log.
std::string oneLine(std::string_view text);

} // namespace precivox
