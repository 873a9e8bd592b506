#pragma once

class QWidget;

namespace precivox {

// Places a window in the middle of the desktop of its screen.
void centreOnScreen(QWidget& window);

// A control as the window's layout places it: its object name (which tests and the layout
// tables go by) and its position and size within its parent.
template <typename Widget>
Widget* placed(Widget* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(name);
    widget->setGeometry(left, top, width, height);
    return widget;
}

} // namespace precivox
