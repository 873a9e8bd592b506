/*
 * Binds a datagram socket on a fresh temporary path in place of systemd's notification socket, so
 * tests can point NOTIFY_SOCKET at it and read what the code under test sends. The constructor
 * makes a private folder and binds the socket inside it; the destructor closes the socket and
 * removes the folder. receive() keeps the Qt event loop turning between short polls, so timers on
 * the test's thread can still send.
 */
#pragma once

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace precivox::test {

// The datagram socket systemd would listen on, passed to the notifier as NOTIFY_SOCKET.
class NotifySocket {
public:
    NotifySocket() {
        // mkdtemp fills in the X's and creates the folder, so parallel runs do not share a path.
        std::string pattern = std::filesystem::temp_directory_path() / "precivox-notify.XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a folder for the notify socket");
        folder_ = pattern;
        path_ = folder_ / "notify";
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The zeroed address keeps a final terminating byte.
        path_.native().copy(address.sun_path, sizeof address.sun_path - 1);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot bind the notify socket");
    }
    ~NotifySocket() {
        close(fd_);
        std::filesystem::remove_all(folder_);
    }
    // Copies would close the descriptor and remove the folder twice.
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    const std::string& path() const { return path_.native(); }

    // The next notification, while the event loop turns, or nothing within `patience`.
    std::optional<std::string>
    receive(std::chrono::milliseconds patience = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents();
            pollfd readable{fd_, POLLIN, 0};
            if (poll(&readable, 1, 10) == 1) {
                char message[4096];
                // A failed recv goes back to waiting until the deadline.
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

} // namespace precivox::test
