/*
 * Checks missingDisplay against a table of display environments, each a platform override with X11
 * and Wayland display values and none meaning unset. A case opens a window exactly when
 * missingDisplay returns no message.
 */
#include "WindowDisplay.h"

#include <gtest/gtest.h>

namespace precivox {
namespace {

TEST(WindowDisplay, AWindowNeedsTheDisplayOfItsPlatform) {
    const std::optional<std::string> none;
    // Platform lists such as wayland;xcb are open when any listed platform finds its display, and
    // a suffix as in xcb:nograb still requires X11.
    const struct {
        DisplayEnvironment environment;
        bool opens;
    } cases[] = {
        {{none, none, none}, false}, // over SSH
        {{none, ":0", none}, true},          {{none, none, "wayland-0"}, true},
        {{"xcb", none, "wayland-0"}, false}, {{"xcb", ":1", none}, true},
        {{"wayland", ":0", none}, false},    {{"wayland-egl", none, "wayland-1"}, true},
        {{"wayland;xcb", ":0", none}, true}, {{"xcb:nograb", none, none}, false},
        {{"offscreen", none, none}, true}, // needs no display: Qt's to judge
        {{"eglfs", none, none}, true},
    };
    for (const auto& c : cases) {
        const auto& e = c.environment;
        const auto missing = missingDisplay(e);
        EXPECT_EQ(!missing, c.opens) << e.platform.value_or("-") << " " << e.x11.value_or("-")
                                     << " " << e.wayland.value_or("-");
        // Whenever a display is missing, the message must name the --headless option.
        if (missing) {
            EXPECT_NE(missing->find("--headless"), std::string::npos) << *missing;
        }
    }
}

} // namespace
} // namespace precivox
