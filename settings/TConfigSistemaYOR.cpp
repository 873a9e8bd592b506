#include "TConfigSistemaYOR.h"

#include "IniProfile.h"
#include "IntegerText.h"
#include "Log.h"
#include "ProgramFolder.h"

#include <map>
#include <mutex>
#include <utility>

namespace precivox {

namespace {

// The values each key last had, so that a file that exists but cannot be read for a
// moment (descriptors used up, a permission changed) never changes a price: a default in
// its place would price with another branch.
class LastValuesRead {
public:
    void remember(std::string_view section, std::string_view key, const std::string& value) {
        std::lock_guard lock(mutex_);
        values_[nameOf(section, key)] = value;
        if (std::exchange(failing_, false))
            logInfo(lcSettings, "settings file readable again");
    }

    // Raises the failure again when the key was never read.
    std::string recall(std::string_view section, std::string_view key,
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

private:
    static std::pair<std::string, std::string> nameOf(std::string_view section,
                                                      std::string_view key) {
        auto lower = [](std::string_view name) {
            std::string text(name);
            for (char& c : text)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            return text;
        };
        return {lower(section), lower(key)};
    }

    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> values_;
    bool failing_ = false;
};

LastValuesRead& lastValuesRead() {
    static LastValuesRead values;
    return values;
}

} // namespace

std::string TConfigSistemaYOR::ArquivoIni() {
    return programFolder() + "sistema_yor.ini";
}

std::string TConfigSistemaYOR::LerString(std::string_view section, std::string_view key,
                                         std::string_view fallback) {
    try {
        std::string value = readProfileString(ArquivoIni(), section, key, fallback);
        lastValuesRead().remember(section, key, value);
        return value;
    } catch (const SettingsUnreadable& failure) {
        return lastValuesRead().recall(section, key, failure);
    }
}

std::string TConfigSistemaYOR::LerCodLogica() {
    return std::to_string(StrToIntDef(LerString("FilialMatriz", "CodLogica", "0"), 0));
}

} // namespace precivox
