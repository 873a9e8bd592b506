/*
 * Stands in for the window when headless: keeps the terminal list and configuration texts, and
 * logs the list when it changes.
 */
#include "HeadlessPanel.h"

#include "Log.h"

namespace precivox {

HeadlessPanel::HeadlessPanel() {
    // Every box starts with the same text, except the display time, which starts as "1".
    texts_.fill("192.168.0.1");
    texts_[static_cast<size_t>(ConfigBox::displayTime)] = "1";
}

void HeadlessPanel::showTerminals(const std::vector<std::string>& lines, int) {
    // An unchanged list writes nothing, so repeated refreshes do not flood the log.
    if (lines == lines_)
        return;
    lines_ = lines;
    std::string text = "terminals connected: " + std::to_string(lines_.size());
    for (const auto& line : lines_)
        text += " " + line;
    logInfo(lcTerminals, text);
}

std::string HeadlessPanel::configText(ConfigBox box) const {
    return texts_[static_cast<size_t>(box)];
}

void HeadlessPanel::setConfigText(ConfigBox box, const std::string& text) {
    texts_[static_cast<size_t>(box)] = text;
}

} // namespace precivox
