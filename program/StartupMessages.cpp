#include "StartupMessages.h"

#include <utility>

namespace precivox {

void StartupMessages::showMessage(const std::string& caption, const std::string& text,
                                  MessageIcon icon) {
    // Both database connections fail alike when the server is away or the password wrong:
    // one box says it.
    for (const Held& box : held_)
        if (box.caption == caption && box.text == text && box.icon == icon)
            return;
    held_.push_back({caption, text, icon});
}

void StartupMessages::showHeld(Prompter& prompter) {
    for (const Held& box : std::exchange(held_, {}))
        prompter.showMessage(box.caption, box.text, box.icon);
}

} // namespace precivox
