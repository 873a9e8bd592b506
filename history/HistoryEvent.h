#pragma once

#include "HistoryRecords.h"

#include <variant>

namespace precivox {

// What the writer is handed: a scan, or a terminal's connection beginning or ending.
struct TerminalRegistered {
    std::int32_t number = 0;
    std::string address;
    UtcTime at;
};

struct TerminalLeft {
    std::int32_t number = 0;
    UtcTime at;
};

using HistoryEvent = std::variant<HistoryScan, TerminalRegistered, TerminalLeft>;

} // namespace precivox
