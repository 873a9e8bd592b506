#pragma once

#include "SessionCore.h"

namespace precivox {

// What the service's health reads of the terminal server, and no more.
class TerminalServerStatus {
public:
    virtual ~TerminalServerStatus() = default;

    virtual bool listening() const = 0;
    virtual TerminalServerFigures figures() const = 0;
};

} // namespace precivox
