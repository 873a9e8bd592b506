#pragma once

#include "ConfigurationTarget.h"
#include "TerminalConfiguration.h"
#include "TerminalLibrary.h"
#include "TerminalViews.h"

#include <cstdint>

namespace precivox {

class Prompter;

// The operator's reading and writing of one terminal's configuration: a list line picks
// the target, "Configuração" asks it and opens the boxes (its reply, and only that
// terminal's, arrives through the polling), "Salvar Configuração" sends the boxes' contents
// and closes them again.
class ConfigEditing {
public:
    // `FTabConectados` is the polling's copy of the table the list was built from.
    ConfigEditing(TerminalLibrary& library, TerminalPanel& panel, Prompter& prompter,
                  const TTabConectados& FTabConectados, ConfigurationTarget& target);

    void ListBConecClick();
    // Without a target: says so, then ends with SilentAbort.
    void bConfigurClick();
    // A display time that is no integer raises ConversionError: nothing is sent and the
    // boxes stay open.
    void bSalvarClick();

    // The console's: asks a terminal for its configuration, or sends it one, without the
    // window's target or boxes. False when the terminal is not connected.
    bool requestConfiguration(int32_t terminal);
    bool sendConfiguration(int32_t terminal, const TerminalConfiguration& configuration);

private:
    TerminalLibrary& library_;
    TerminalPanel& panel_;
    Prompter& prompter_;
    const TTabConectados& FTabConectados;
    ConfigurationTarget& target_;
};

} // namespace precivox
