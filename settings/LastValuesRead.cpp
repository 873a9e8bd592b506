/*
 * Keeps the value each section and key last read, stored under lowercase names and guarded by a
 * mutex. While the file cannot be read, these values stand in for fresh ones. remember() stores a
 * good read, and recall() hands the stored value back or rethrows the failure.
 */
#include "LastValuesRead.h"

#include "Log.h"

namespace precivox {

namespace {

// Section and key names match without regard to case, as in the file.
std::pair<std::string, std::string> nameOf(std::string_view section, std::string_view key) {
    auto lower = [](std::string_view name) {
        std::string text(name);
        for (char& c : text)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return text;
    };
    return {lower(section), lower(key)};
}

} // namespace

void LastValuesRead::remember(std::string_view section, std::string_view key,
                              const std::string& value) {
    std::lock_guard lock(mutex_);
    values_[nameOf(section, key)] = value;
    // std::exchange clears the flag and yields its old value, so only the first good read after a
    // failure is logged.
    if (std::exchange(failing_, false))
        logInfo(lcSettings, "settings file readable again");
}

std::string LastValuesRead::recall(std::string_view section, std::string_view key,
                                   const SettingsUnreadable& failure) {
    std::lock_guard lock(mutex_);
    const auto value = values_.find(nameOf(section, key));
    if (value == values_.end())
        throw failure;
    if (!std::exchange(failing_, true))
        logWarning(lcSettings,
                   std::string(failure.what()) + "; the values last read stay in force");
    return value->second;
}

} // namespace precivox
