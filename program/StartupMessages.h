#pragma once

#include "Prompter.h"

#include <string>
#include <vector>

namespace precivox {

// The boxes of start-up, held until the terminals are served and the ticks run: a box is
// modal, and one shown earlier would keep every terminal waiting for someone to answer it
// (after a power cut, with the database not yet up, nobody might).
class StartupMessages : public Prompter {
public:
    void showMessage(const std::string& caption, const std::string& text,
                     MessageIcon icon) override;

    // Shows what was held, in the order it came; returns once the last box is closed.
    void showHeld(Prompter& prompter);

private:
    struct Held {
        std::string caption, text;
        MessageIcon icon;
    };
    std::vector<Held> held_;
};

} // namespace precivox
