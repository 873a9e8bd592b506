#pragma once

#include <filesystem>

namespace precivox {

struct HistorySettings {
    static constexpr int kDefaultDays = 90;
    static constexpr int kMostDays = 3650;

    // 0: no history is kept, and no file is made.
    int days = kDefaultDays;
};

// The settings file's [Historico] section, read once at start. A missing key gives the
// default; a value that is not a whole number from 0 to 3650 is logged naming it, and the
// default holds, as it does for a file that cannot be read.
HistorySettings readHistorySettings(const std::filesystem::path& settingsFile);

} // namespace precivox
