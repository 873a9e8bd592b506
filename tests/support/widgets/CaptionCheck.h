/*
 * clippedCaptions walks every descendant of root and checks each non-empty QLabel and
 * QAbstractButton caption. The caption is measured in the widget's own font. Its room is the
 * label's contents rectangle, or the text area the style gives a button, with the icon's width
 * counted for buttons. Each clipped caption gives one line naming the widget, its text, the size
 * needed and the size available.
 */
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <string>
#include <vector>

namespace precivox::test {

// Every captioned control under `root` whose caption needs more room than the control
// gives it, measured the way the style lays the caption out.
inline std::vector<std::string> clippedCaptions(QWidget& root) {
    std::vector<std::string> clipped;
    auto check = [&](QWidget* widget, const QString& text, QRect room, int extraWidth) {
        // TextShowMnemonic measures "&Save" as "Save", the way the caption is drawn.
        const QSize needed = widget->fontMetrics().size(Qt::TextShowMnemonic, text);
        if (needed.width() + extraWidth > room.width() || needed.height() > room.height())
            clipped.push_back(widget->objectName().toStdString() + " \"" + text.toStdString() +
                              "\" needs " + std::to_string(needed.width() + extraWidth) + "x" +
                              std::to_string(needed.height()) + ", has " +
                              std::to_string(room.width()) + "x" + std::to_string(room.height()));
    };
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty()) {
            check(label, label->text(), label->contentsRect(), 0);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget);
                   button && !button->text().isEmpty()) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            option.icon = button->icon();
            option.iconSize = button->iconSize();
            // Check boxes use the text area beside the indicator. Every other button kind is
            // measured with the push-button contents rectangle.
            const bool box = qobject_cast<QCheckBox*>(button) != nullptr;
            const QRect room = button->style()->subElementRect(
                box ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &option, button);
            // A button with an icon needs the icon's width plus 4 more than its text alone.
            const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
            check(button, button->text(), room, icon);
        }
    }
    return clipped;
}

} // namespace precivox::test
