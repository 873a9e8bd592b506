#include "SystemdNotifier.h"

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace precivox {
namespace {

using namespace std::chrono_literals;

// The datagram socket systemd would listen on, passed to the notifier as NOTIFY_SOCKET.
class NotifySocket {
public:
    NotifySocket() {
        std::string pattern = std::filesystem::temp_directory_path() / "precivox-notify.XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a folder for the notify socket");
        folder_ = pattern;
        path_ = folder_ / "notify";
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.native().copy(address.sun_path, sizeof address.sun_path - 1);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot bind the notify socket");
    }
    ~NotifySocket() {
        close(fd_);
        std::filesystem::remove_all(folder_);
    }
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    const std::string& path() const { return path_.native(); }

    // The next notification, while the event loop turns, or nothing within `patience`.
    std::optional<std::string> receive(std::chrono::milliseconds patience = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents();
            pollfd readable{fd_, POLLIN, 0};
            if (poll(&readable, 1, 10) == 1) {
                char message[4096];
                const ssize_t size = recv(fd_, message, sizeof message, 0);
                if (size >= 0)
                    return std::string(message, size);
            }
        }
        return std::nullopt;
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
    int fd_ = -1;
};

class SystemdNotification : public ::testing::Test {
protected:
    void TearDown() override {
        for (const char* name : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"})
            unsetenv(name);
    }

    NotifySocket systemd;
};

TEST_F(SystemdNotification, SendsReadyStatusAndStopping) {
    setenv("NOTIFY_SOCKET", systemd.path().c_str(), 1);
    SystemdNotifier notifier;
    EXPECT_TRUE(notifier.enabled());
    EXPECT_EQ(notifier.watchdogInterval(), std::nullopt);

    notifier.ready();
    EXPECT_EQ(systemd.receive(), "READY=1");
    notifier.status("2 terminals\nREADY=1");
    EXPECT_EQ(systemd.receive(), "STATUS=2 terminals READY=1");
    notifier.stopping();
    EXPECT_EQ(systemd.receive(), "STOPPING=1");
}

TEST_F(SystemdNotification, StatusIsSentAtMostOnceASecondWithTheLatestText) {
    setenv("NOTIFY_SOCKET", systemd.path().c_str(), 1);
    SystemdNotifier notifier;
    notifier.status("first");
    EXPECT_EQ(systemd.receive(), "STATUS=first");
    notifier.status("second");
    notifier.status("third");
    EXPECT_EQ(systemd.receive(), "STATUS=third");
    notifier.status("third");
    EXPECT_EQ(systemd.receive(1500ms), std::nullopt) << "the same status again";
}

TEST_F(SystemdNotification, KeepsTheWatchdogAliveFromTheEventLoop) {
    setenv("NOTIFY_SOCKET", systemd.path().c_str(), 1);
    setenv("WATCHDOG_USEC", "200000", 1);
    setenv("WATCHDOG_PID", std::to_string(getpid()).c_str(), 1);
    SystemdNotifier notifier;
    EXPECT_EQ(notifier.watchdogInterval(), 200ms);
    EXPECT_EQ(systemd.receive(), "WATCHDOG=1");
    EXPECT_EQ(systemd.receive(), "WATCHDOG=1");
}

TEST_F(SystemdNotification, DoesNothingWithoutNotifySocket) {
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
