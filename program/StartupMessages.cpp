#include "StartupMessages.h"

#include <utility>

namespace precivox {

void StartupMessages::showMessage(const std::string& caption, const std::string& text,
                                  MessageIcon icon) {
    held_.push_back({caption, text, icon});
}

void StartupMessages::showHeld(Prompter& prompter) {
    for (const Held& box : std::exchange(held_, {}))
        prompter.showMessage(box.caption, box.text, box.icon);
}

} // namespace precivox
