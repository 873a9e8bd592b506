#pragma once

#include "DiscountTables.h"
#include "PricingState.h"
#include "TerminalConfiguration.h"

#include <cstdint>
#include <vector>

namespace precivox {

// What the console may do through the main window's behaviour: what the window's controls
// do, without their dialog and boxes, and no more. The window shows a choice of table made
// here.
class ConsoleOperations {
public:
    virtual ~ConsoleOperations() = default;

    // The tables the window's dialog lists. Raises DatabaseError.
    virtual std::vector<DiscountTableRow> discountTables() = 0;
    // As the dialog's OK with that table marked.
    virtual void chooseDiscountTable(const DiscountTableRow& table) = 0;
    // As unticking the box: back to the branch's default table.
    virtual void backToDefaultDiscountTable() = 0;
    // False when the terminal is not connected.
    virtual bool requestConfiguration(int32_t terminal) = 0;
    virtual bool sendConfiguration(int32_t terminal,
                                   const TerminalConfiguration& configuration) = 0;
    // Whether a tick is running (a dialog's loop inside it included): the console changes
    // nothing then, as the queries the tick uses are shared.
    virtual bool tickRunning() const = 0;
    // The branch and the discount table in force.
    virtual const PricingState& pricing() const = 0;
};

} // namespace precivox
