#pragma once

#include "Prompter.h"

#include <deque>
#include <string>

namespace precivox {

// The program's message boxes, as the polling's ticks see them. A modal box opened inside a
// tick would hold that tick, and with it every terminal's answer, until someone closes it:
// a box raised while a tick runs is therefore kept, its raiser goes on at once as if OK had
// been pressed, and the box is shown once the tick has ended, in the order raised, with
// ticks going on under it. Outside ticks a box is shown at once.
class TickBoxes : public Prompter {
public:
    explicit TickBoxes(Prompter& shown) : shown_(shown) {}

    void showMessage(const std::string& caption, const std::string& text,
                     MessageIcon icon) override;

    // The polling's, around each tick.
    void tickStarted() { inTick_ = true; }
    // Shows the boxes kept meanwhile; returns once they are closed.
    void tickEnded();

private:
    struct Box {
        std::string caption, text;
        MessageIcon icon;
    };

    Prompter& shown_;
    bool inTick_ = false;
    std::deque<Box> kept_;
};

} // namespace precivox
