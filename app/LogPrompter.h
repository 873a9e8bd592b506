#pragma once

#include "Prompter.h"

namespace precivox {

// Headless mode: every message box becomes one line of the log and nobody is waited for.
class LogPrompter : public Prompter {
public:
    void showMessage(const std::string& caption, const std::string& text,
                     MessageIcon icon) override;
};

} // namespace precivox
