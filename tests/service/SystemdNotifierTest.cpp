/*
 * Checks SystemdNotifier against a socket the test binds as NOTIFY_SOCKET. It covers the ready,
 * status and stopping messages, status sent at most once a second with only the latest text,
 * watchdog pings from the event loop, and silence when no socket is named.
 */
#include "SystemdNotifier.h"

#include "NotifySocket.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace precivox {
namespace {

using namespace std::chrono_literals;

class SystemdNotification : public ::testing::Test {
protected:
    // Clears the variables so no test inherits another's socket or watchdog.
    void TearDown() override {
        for (const char* name : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"})
            unsetenv(name);
    }

    test::NotifySocket systemd;
};

TEST_F(SystemdNotification, SendsReadyStatusAndStopping) {
    setenv("NOTIFY_SOCKET", systemd.path().c_str(), 1);
    SystemdNotifier notifier;
    EXPECT_TRUE(notifier.enabled());
    EXPECT_EQ(notifier.watchdogInterval(), std::nullopt);

    notifier.ready();
    EXPECT_EQ(systemd.receive(), "READY=1");
    notifier.status("2 terminals\nREADY=1");
    // The newline becomes a space, so a status cannot add a line of its own such as READY=1.
    EXPECT_EQ(systemd.receive(), "STATUS=2 terminals READY=1");
    notifier.stopping();
    EXPECT_EQ(systemd.receive(), "STOPPING=1");
}

TEST_F(SystemdNotification, StatusIsSentAtMostOnceASecondWithTheLatestText) {
    setenv("NOTIFY_SOCKET", systemd.path().c_str(), 1);
    SystemdNotifier notifier;
    notifier.status("first");
    EXPECT_EQ(systemd.receive(), "STATUS=first");
    // Sent within a second of the first, both wait and only the latest text goes out.
    notifier.status("second");
    notifier.status("third");
    EXPECT_EQ(systemd.receive(), "STATUS=third");
    notifier.status("third");
    // A status equal to the last one sent is not sent again.
    EXPECT_EQ(systemd.receive(1500ms), std::nullopt) << "the same status again";
}

TEST_F(SystemdNotification, KeepsTheWatchdogAliveFromTheEventLoop) {
    setenv("NOTIFY_SOCKET", systemd.path().c_str(), 1);
    // 200000 µs, read as a 200 ms interval; WATCHDOG_PID names this process.
    setenv("WATCHDOG_USEC", "200000", 1);
    setenv("WATCHDOG_PID", std::to_string(getpid()).c_str(), 1);
    SystemdNotifier notifier;
    EXPECT_EQ(notifier.watchdogInterval(), 200ms);
    // The pings arrive while receive() turns the event loop.
    EXPECT_EQ(systemd.receive(), "WATCHDOG=1");
    EXPECT_EQ(systemd.receive(), "WATCHDOG=1");
}

TEST_F(SystemdNotification, DoesNothingWithoutNotifySocket) {
    // Without NOTIFY_SOCKET the watchdog variable is ignored and nothing is sent.
    setenv("WATCHDOG_USEC", "20000", 1);
    SystemdNotifier notifier;
    EXPECT_FALSE(notifier.enabled());
    EXPECT_EQ(notifier.watchdogInterval(), std::nullopt);
    notifier.ready();
    notifier.status("anything");
    notifier.stopping();
    EXPECT_EQ(systemd.receive(300ms), std::nullopt);
}

} // namespace
} // namespace precivox
