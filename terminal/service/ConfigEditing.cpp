/*
 * Turns the operator's clicks into configuration traffic with one terminal. A list click stores
 * the chosen number in the shared ConfigurationTarget, and the ask button requests that terminal's
 * configuration and marks it as the one asked. The save button reads the eight boxes back into a
 * record sent to the current target. The console's two methods go straight to the library.
 */
#include "ConfigEditing.h"

#include "ErrorReporting.h"
#include "Errors.h"
#include "IntegerText.h"
#include "Prompter.h"

namespace precivox {

ConfigEditing::ConfigEditing(TerminalLibrary& library, TerminalPanel& panel, Prompter& prompter,
                             const TTabConectados& FTabConectados, ConfigurationTarget& target)
    : library_(library), panel_(panel), prompter_(prompter), FTabConectados(FTabConectados),
      target_(target) {}

void ConfigEditing::ListBConecClick() {
    // -1 means no line is selected: nothing is chosen and the previous target stays.
    const int line = panel_.selectedTerminalLine();
    if (line < 0)
        return;
    // The list shows the non-empty slots in slot order, so line k is the k-th of them.
    // The table is a packed record: its numbers are read by index, never by reference.
    int seen = 0;
    // A line past the last non-empty slot ends the loop without choosing, so the target stays as
    // it was.
    for (int slot = 0; slot < kTerminalSlots; ++slot) {
        const int32_t number = FTabConectados.terminals[slot];
        if (number == 0)
            continue;
        if (seen++ == line) {
            target_.choose(number);
            return;
        }
    }
}

void ConfigEditing::bConfigurClick() {
    if (!target_.chosen()) {
        prompter_.showMessage(kApplicationTitle, "Escolha um terminal.", MessageIcon::none);
        throw SilentAbort();
    }
    // The request's result is not checked: the terminal is marked as asked and the boxes are
    // opened either way.
    library_.bPedeConfig(target_.FTerminalConfig());
    target_.markAsked();
    panel_.setConfigEditing(true);
}

void ConfigEditing::bSalvarClick() {
    if (!target_.chosen()) {
        prompter_.showMessage(kApplicationTitle, "Selecione um terminal", MessageIcon::none);
        return;
    }
    TerminalConfiguration configuration;
    configuration.server = panel_.configText(ConfigBox::server);
    configuration.client = panel_.configText(ConfigBox::client);
    configuration.mask = panel_.configText(ConfigBox::mask);
    configuration.texts = {panel_.configText(ConfigBox::text1), panel_.configText(ConfigBox::text2),
                           panel_.configText(ConfigBox::text3),
                           panel_.configText(ConfigBox::text4)};
    // Only the lowest 8 bits travel: 300 is sent as 44, -1 as 255.
    configuration.displayTime =
        static_cast<uint8_t>(StrToInt(panel_.configText(ConfigBox::displayTime)) & 0xFF);
    const TConfigTerminal record = configurationRecord(target_.FTerminalConfig(), configuration);
    library_.bMandaConfig(&record);
    // The boxes close whatever bMandaConfig returned.
    panel_.setConfigEditing(false);
}

bool ConfigEditing::requestConfiguration(int32_t terminal) {
    return library_.bPedeConfig(terminal);
}

bool ConfigEditing::sendConfiguration(int32_t terminal,
                                      const TerminalConfiguration& configuration) {
    const TConfigTerminal record = configurationRecord(terminal, configuration);
    return library_.bMandaConfig(&record);
}

} // namespace precivox
