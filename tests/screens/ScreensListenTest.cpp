/*
 * Checks how the screens listener address is chosen from the option and the
 * PRECIVOX_SCREENS_LISTEN variable: off by default, the option overriding the variable, and a
 * malformed value refused with a message naming it.
 */
#include "ScreensListen.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace precivox {
namespace {

TEST(ScreensListen, OffUnlessToldTheOptionWinningOverTheVariable) {
    const ListenAddress lan{{0, 0, 0, 0}, 7590};
    EXPECT_EQ(resolveScreensListen(std::nullopt, nullptr), std::nullopt);
    EXPECT_EQ(resolveScreensListen(std::nullopt, "0.0.0.0:7590"), lan);
    EXPECT_EQ(resolveScreensListen("0.0.0.0:7590", "off"), lan);
    EXPECT_EQ(resolveScreensListen("off", "0.0.0.0:7590"), std::nullopt);
    // An empty variable is an error, not "off".
    try {
        resolveScreensListen(std::nullopt, "");
        ADD_FAILURE() << "an empty variable taken";
    } catch (const std::invalid_argument& refused) {
        EXPECT_STREQ(refused.what(), "PRECIVOX_SCREENS_LISTEN value \"\" is neither off nor "
                                     "ADDRESS:PORT (an IPv4 address and a port from 1 to 65535)");
    }
}

} // namespace
} // namespace precivox
