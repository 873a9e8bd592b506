/*
 * Reads Qt's platform choice and the X11 and Wayland display variables, and decides whether a
 * window can open. With a platform list, one entry whose display is present, or that needs none,
 * is enough. Without a list, either display variable suffices.
 */
#include "WindowDisplay.h"

#include <cstdlib>
#include <string_view>

namespace precivox {

namespace {

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset.
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

// Qt takes a list of platforms, each with options after a colon: "wayland;xcb",
// "xcb:nograb".
bool onePlatformUsable(const DisplayEnvironment& environment) {
    std::string_view list = *environment.platform;
    while (!list.empty()) {
        const auto end = list.find(';');
        std::string_view platform = list.substr(0, end);
        // Options after a colon are dropped, so 'xcb:nograb' is checked as xcb.
        platform = platform.substr(0, platform.find(':'));
        // Any name starting with 'wayland', such as wayland-egl, needs WAYLAND_DISPLAY; an empty
        // entry, as in 'xcb;;', never counts as usable.
        if (platform == "xcb"                 ? environment.x11.has_value()
            : platform.starts_with("wayland") ? environment.wayland.has_value()
                                              : !platform.empty())
            return true;
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    }
    return false;
}

} // namespace

DisplayEnvironment displayEnvironment() {
    return {variable("QT_QPA_PLATFORM"), variable("DISPLAY"), variable("WAYLAND_DISPLAY")};
}

std::optional<std::string> missingDisplay(const DisplayEnvironment& environment) {
    // With QT_QPA_PLATFORM unset, either display is enough: only DISPLAY set gives no message.
    const bool usable = environment.platform ? onePlatformUsable(environment)
                                             : environment.x11 || environment.wayland;
    if (usable)
        return std::nullopt;
    return "no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set, as "
           "over SSH): run precivox --headless, or start the service: systemctl start precivox";
}

} // namespace precivox
