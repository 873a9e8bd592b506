/*
 * Starts the history, pairing its writer with a reader of the writer's file.
 */
#include "History.h"

#include "StateFolder.h"

namespace precivox {

std::unique_ptr<History> History::start(const HistorySettings& settings, StateFolder& folder,
                                        const UtcClock& clock) {
    if (settings.days == 0)
        return nullptr;
    return std::make_unique<History>(folder.ready(), settings.days, clock);
}

// Members build in declaration order: writer_ precedes reader_, so its file is known.
History::History(std::optional<std::filesystem::path> stateFolder, int days, const UtcClock& clock)
    : days_(days), writer_(std::move(stateFolder), days, clock), reader_(writer_.file()) {}

} // namespace precivox
