#pragma once

#include "HistoryReader.h"
#include "HistorySettings.h"
#include "HistoryWriter.h"

#include <memory>

namespace precivox {

class StateFolder;
class UtcClock;

// The history as the program keeps it: its writer, and a reader of the same file.
class History {
public:
    // Nothing when no days are kept: no file is made, nor the state folder for it.
    static std::unique_ptr<History> start(const HistorySettings& settings, StateFolder& folder,
                                          const UtcClock& clock);

    History(std::optional<std::filesystem::path> stateFolder, int days, const UtcClock& clock);

    HistoryWriter& writer() { return writer_; }
    const HistoryReader& reader() const { return reader_; }
    int days() const { return days_; }

private:
    int days_;
    HistoryWriter writer_;
    HistoryReader reader_;
};

} // namespace precivox
