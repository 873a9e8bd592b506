#pragma once

#include "TerminalTypes.h"

#include <array>
#include <cstdint>
#include <string>

namespace precivox {

// A terminal's configuration as the window and the console show and edit it: texts in
// UTF-8, the display time as the byte that travels.
struct TerminalConfiguration {
    std::string server, client, mask;
    std::array<std::string, 4> texts;
    uint8_t displayTime = 0;
};

// The record that sends it to `terminal`: texts in Latin-1, each cut to its field's 21
// characters, as the terminals themselves cut what they are sent.
TConfigTerminal configurationRecord(int32_t terminal, const TerminalConfiguration& configuration);
// A record as received: each text up to its zero byte, never past its field.
TerminalConfiguration configurationOf(const TConfigTerminal& record);

} // namespace precivox
