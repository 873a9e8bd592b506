#pragma once

#include "HistoryRecords.h"

namespace precivox {

// Where the history's "now" comes from (for its heartbeat, what it deletes and when), so
// that tests can set it. Read from the writer's thread.
class UtcClock {
public:
    virtual ~UtcClock() = default;
    virtual UtcTime now() const = 0;
};

class SystemUtcClock : public UtcClock {
public:
    UtcTime now() const override;
};

} // namespace precivox
