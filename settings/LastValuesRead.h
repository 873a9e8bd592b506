#pragma once

#include "IniProfile.h"

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace precivox {

// The values each key of a settings file last had, so that a file that exists but cannot
// be read for a moment (descriptors used up, a permission changed) never changes a price:
// a default in its place would price with another branch. The failure and the recovery are
// logged once each.
class LastValuesRead {
public:
    void remember(std::string_view section, std::string_view key, const std::string& value);

    // Raises the failure again when the key was never read.
    std::string recall(std::string_view section, std::string_view key,
                       const SettingsUnreadable& failure);

private:
    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> values_;
    bool failing_ = false;
};

} // namespace precivox
