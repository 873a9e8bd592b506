#pragma once

#include <cstdint>
#include <optional>

namespace precivox {

// The terminal whose configuration the operator reads and sends (FTerminalConfig): the
// one whose list line was clicked last, none at start. And the terminal "Configuração"
// asked last, whose replies alone fill the boxes: any terminal can send one unasked, and a
// text edited in the boxes and saved would send its server address on to the target.
class ConfigurationTarget {
public:
    bool chosen() const { return FTerminalConfig_ >= 0; }
    int32_t FTerminalConfig() const { return FTerminalConfig_; }
    void choose(int32_t terminal) { FTerminalConfig_ = terminal; }

    // The target has been asked for its configuration. It stays the one asked until the
    // next ask, whatever line is clicked meanwhile.
    void markAsked() { asked_ = FTerminalConfig_; }
    std::optional<int32_t> asked() const { return asked_; }

private:
    // Any negative value counts as none.
    int32_t FTerminalConfig_ = -1;
    std::optional<int32_t> asked_;
};

} // namespace precivox
