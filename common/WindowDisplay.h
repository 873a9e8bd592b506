#pragma once

#include <optional>
#include <string>

namespace precivox {

// The environment a window is opened in: Qt's platform choice and the displays it names.
struct DisplayEnvironment {
    std::optional<std::string> platform; // QT_QPA_PLATFORM
    std::optional<std::string> x11;      // DISPLAY
    std::optional<std::string> wayland;  // WAYLAND_DISPLAY
};

DisplayEnvironment displayEnvironment();

// Why no window can be opened: nothing when one may. Qt aborts the process (status 134)
// when its platform finds no display, with advice that misleads over SSH; this says so in
// time. A platform that needs no display (offscreen, eglfs, linuxfb, …) is left to Qt.
std::optional<std::string> missingDisplay(const DisplayEnvironment& environment);

} // namespace precivox
