#include "AcceptLoop.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace precivox::test {

AcceptLoop::AcceptLoop(const std::string& address, unsigned port, Accepted accepted)
    : accepted_(std::move(accepted)) {
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &endpoint.sin_addr) != 1)
        throw std::runtime_error(address + " is not an IPv4 address");
    socklen_t length = sizeof endpoint;
    const int on = 1;
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(listener_, reinterpret_cast<sockaddr*>(&endpoint), sizeof endpoint) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&endpoint), &length) != 0 ||
        pipe2(wakeUp_, O_CLOEXEC) != 0) {
        const std::string reason = std::strerror(errno);
        if (listener_ >= 0)
            close(listener_);
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) + ": " +
                                 reason);
    }
    port_ = ntohs(endpoint.sin_port);
    thread_ = std::thread([this] { acceptUntilWoken(); });
}

AcceptLoop::~AcceptLoop() {
    const char byte = 0;
    [[maybe_unused]] const auto written = write(wakeUp_[1], &byte, 1);
    thread_.join();
    close(listener_);
    close(wakeUp_[0]);
    close(wakeUp_[1]);
}

void AcceptLoop::acceptUntilWoken() {
    pollfd waits[2] = {{listener_, POLLIN, 0}, {wakeUp_[0], POLLIN, 0}};
    while (poll(waits, 2, -1) >= 0 && !(waits[1].revents & POLLIN)) {
        if (!(waits[0].revents & POLLIN))
            continue;
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0)
            accepted_(connection);
    }
}

} // namespace precivox::test
