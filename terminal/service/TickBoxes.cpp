#include "TickBoxes.h"

namespace precivox {

void TickBoxes::showMessage(const std::string& caption, const std::string& text, MessageIcon icon) {
    if (inTick_)
        kept_.push_back({caption, text, icon});
    else
        shown_.showMessage(caption, text, icon);
}

void TickBoxes::tickEnded() {
    inTick_ = false;
    // A tick under one of these boxes shows its own, and the rest of these before them.
    while (!inTick_ && !kept_.empty()) {
        const Box box = std::move(kept_.front());
        kept_.pop_front();
        shown_.showMessage(box.caption, box.text, box.icon);
    }
}

} // namespace precivox
