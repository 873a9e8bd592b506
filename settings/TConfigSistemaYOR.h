#pragma once

#include "LastValuesRead.h"
#include "SettingsFile.h"

#include <string>
#include <string_view>

namespace precivox {

// The settings file as the rule engine and start-up read it: every call reads the file
// anew, so edits made while the program runs are seen by the next call. While the file
// exists but cannot be read, a key keeps the value this reader last read (logged once); a
// key it never read raises SettingsUnreadable. The program makes one for its settings file
// and lends it to whoever reads through it.
class TConfigSistemaYOR {
public:
    explicit TConfigSistemaYOR(SettingsFile file) : file_(std::move(file)) {}
    TConfigSistemaYOR(const TConfigSistemaYOR&) = delete;
    TConfigSistemaYOR& operator=(const TConfigSistemaYOR&) = delete;

    const SettingsFile& file() const { return file_; }

    // Raises Error when the program's folder could not be found.
    std::string ArquivoIni() const;

    // The value, or the fallback under the rules of readProfileString.
    std::string LerString(std::string_view section, std::string_view key,
                          std::string_view fallback);

    // "FilialMatriz" / "CodLogica" as decimal text: "0" when missing or not a number.
    std::string LerCodLogica();

private:
    const SettingsFile file_;
    LastValuesRead lastValuesRead_;
};

} // namespace precivox
