/*
 * Shows a modal box with one OK button over the owner, unless an identical box (same caption, text
 * and icon) is still open further up the stack of nested boxes. In that case the message goes to
 * the log instead: as an error when its icon is error, otherwise as info.
 */
#include "MessageBoxPrompter.h"

#include "Log.h"
#include "LogText.h"

#include <QMessageBox>
#include <algorithm>

namespace precivox {

void MessageBoxPrompter::showMessage(const std::string& caption, const std::string& text,
                                     MessageIcon icon) {
    const Box shown{caption, text, icon};
    if (std::find(onScreen_.begin(), onScreen_.end(), shown) != onScreen_.end()) {
        const std::string line = "box not shown again, the same is on screen: [" + caption + "] " +
                                 escapedForLog(oneLine(text));
        if (icon == MessageIcon::error)
            logError(lcBoxes, line);
        else
            logInfo(lcBoxes, line);
        return;
    }
    // Any icon other than information or error gets a box with no icon.
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    if (icon == MessageIcon::information)
        boxIcon = QMessageBox::Information;
    else if (icon == MessageIcon::error)
        boxIcon = QMessageBox::Critical;
    QMessageBox box(boxIcon, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok, owner_);
    // Boxes opened meanwhile are closed before this one: it is the last on the list again.
    onScreen_.push_back(shown);
    box.exec();
    onScreen_.pop_back();
}

} // namespace precivox
