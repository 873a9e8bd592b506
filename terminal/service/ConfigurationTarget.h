#pragma once

#include <cstdint>

namespace precivox {

// The terminal whose configuration the operator reads and sends (FTerminalConfig): the
// one whose list line was clicked last, none at start.
class ConfigurationTarget {
public:
    bool chosen() const { return FTerminalConfig_ >= 0; }
    int32_t FTerminalConfig() const { return FTerminalConfig_; }
    void choose(int32_t terminal) { FTerminalConfig_ = terminal; }

private:
    // Any negative value counts as none.
    int32_t FTerminalConfig_ = -1;
};

} // namespace precivox
