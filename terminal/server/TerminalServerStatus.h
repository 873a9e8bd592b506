#pragma once

#include "SessionCore.h"

#include <vector>

namespace precivox {

// What the service's health and the console read of the terminal server, and no more.
class TerminalServerStatus {
public:
    virtual ~TerminalServerStatus() = default;

    virtual bool listening() const = 0;
    virtual TerminalServerFigures figures() const = 0;
    // In slot order, as the window lists them.
    virtual std::vector<ConnectedTerminal> connectedTerminals() const = 0;
};

} // namespace precivox
