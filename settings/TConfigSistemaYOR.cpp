/*
 * Reads settings through readProfileString and records each result, the fallback included, so that
 * a later failure to read gives back the key's last value.
 */
#include "TConfigSistemaYOR.h"

#include "IniProfile.h"
#include "IntegerText.h"

namespace precivox {

std::string TConfigSistemaYOR::ArquivoIni() const {
    return file_.path().string();
}

std::string TConfigSistemaYOR::LerString(std::string_view section, std::string_view key,
                                         std::string_view fallback) {
    try {
        std::string value = readProfileString(ArquivoIni(), section, key, fallback);
        lastValuesRead_.remember(section, key, value);
        return value;
    } catch (const SettingsUnreadable& failure) {
        return lastValuesRead_.recall(section, key, failure);
    }
}

std::string TConfigSistemaYOR::LerCodLogica() {
    // Text such as "12x" becomes "0", and "007" comes back as "7".
    return std::to_string(StrToIntDef(LerString("FilialMatriz", "CodLogica", "0"), 0));
}

} // namespace precivox
