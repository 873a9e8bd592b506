#pragma once

#include "TerminalViews.h"

#include <array>

namespace precivox {

// Headless mode keeps what the window would show, so the handlers behave the same. No
// terminal is ever asked from here: the polling logs every configuration reply.
class HeadlessPanel : public TerminalPanel {
public:
    HeadlessPanel();

    void showTerminals(const std::vector<std::string>& lines, int highlighted) override;
    int selectedTerminalLine() const override { return -1; }
    std::string configText(ConfigBox box) const override;
    void setConfigText(ConfigBox box, const std::string& text) override;
    void setConfigEditing(bool) override {}

private:
    std::vector<std::string> lines_;
    std::array<std::string, 8> texts_;
};

} // namespace precivox
