#include "HeadlessPanel.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

namespace precivox {
namespace {

// The polling shows the list every second: the log hears of it when it changes only.
TEST(HeadlessPanel, LogsTheTerminalListOnceForEachChange) {
    test::LogCapture log;
    HeadlessPanel panel;
    panel.showTerminals({"127.0.0.2:1", "127.0.0.4:5"}, -1);
    panel.showTerminals({"127.0.0.2:1", "127.0.0.4:5"}, 1);
    panel.showTerminals({"127.0.0.4:5"}, -1);
    panel.showTerminals({}, -1);
    panel.showTerminals({}, -1);
    EXPECT_EQ(log.text(), "terminals connected: 2 127.0.0.2:1 127.0.0.4:5\n"
                          "terminals connected: 1 127.0.0.4:5\n"
                          "terminals connected: 0\n");
}

} // namespace
} // namespace precivox
