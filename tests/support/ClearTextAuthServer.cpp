#include "ClearTextAuthServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace precivox::test {

namespace {

constexpr int kReadTimeoutMs = 5000;

// Protocol 4.1 with plugin authentication, no TLS: the client has nothing to fall back on.
constexpr uint32_t kCapabilities = 0x00000001    // long password
                                   | 0x00000008  // connect with a database
                                   | 0x00000200  // protocol 4.1
                                   | 0x00002000  // transactions
                                   | 0x00008000  // secure connection
                                   | 0x00080000; // plugin authentication

const std::string kScramble = "abcdefghijklmnopqrst";

std::string little(uint32_t value, int bytes) {
    std::string text;
    for (int i = 0; i < bytes; ++i)
        text += static_cast<char>((value >> (8 * i)) & 0xFF);
    return text;
}

std::string packet(uint8_t sequence, const std::string& payload) {
    return little(static_cast<uint32_t>(payload.size()), 3) + static_cast<char>(sequence) + payload;
}

std::string greetingPayload(const std::string& plugin) {
    std::string payload = "\x0a";
    payload += std::string("8.0.36") + '\0';
    payload += little(7, 4); // connection id
    payload += kScramble.substr(0, 8) + '\0';
    payload += little(kCapabilities & 0xFFFF, 2);
    payload += '\x08';       // latin1
    payload += little(2, 2); // autocommit
    payload += little(kCapabilities >> 16, 2);
    payload += static_cast<char>(kScramble.size() + 1);
    payload += std::string(10, '\0');
    payload += kScramble.substr(8) + '\0';
    return payload + plugin + '\0';
}

bool sendAll(int socket, const std::string& bytes) {
    return send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
}

bool readExactly(int socket, char* into, size_t size) {
    while (size > 0) {
        pollfd wait{socket, POLLIN, 0};
        if (poll(&wait, 1, kReadTimeoutMs) <= 0)
            return false;
        const ssize_t got = recv(socket, into, size, 0);
        if (got <= 0)
            return false;
        into += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

struct Packet {
    uint8_t sequence;
    std::string payload;
};

std::optional<Packet> readPacket(int socket) {
    unsigned char header[4];
    if (!readExactly(socket, reinterpret_cast<char*>(header), sizeof header))
        return std::nullopt;
    Packet read{header[3], std::string(header[0] | header[1] << 8 | header[2] << 16, '\0')};
    if (!readExactly(socket, read.payload.data(), read.payload.size()))
        return std::nullopt;
    return read;
}

} // namespace

struct ClearTextAuthServer::State {
    std::string greeting, switchTo;
    int listener = -1;
    int wakeUp[2] = {-1, -1};
    unsigned port = 0;
    mutable std::mutex mutex;
    std::string received;
    std::thread thread;

    void keep(const std::string& bytes) {
        std::lock_guard lock(mutex);
        received += bytes;
    }

    void converse(int connection) {
        if (!sendAll(connection, packet(0, greetingPayload(greeting))))
            return;
        auto answer = readPacket(connection);
        if (!answer)
            return;
        keep(answer->payload);
        const std::string switchRequest = '\xfe' + switchTo + '\0' + kScramble + '\0';
        if (!sendAll(connection, packet(answer->sequence + 1, switchRequest)))
            return;
        if (auto secret = readPacket(connection))
            keep(secret->payload);
    }

    void serveUntilWoken() {
        pollfd waits[2] = {{listener, POLLIN, 0}, {wakeUp[0], POLLIN, 0}};
        while (poll(waits, 2, -1) >= 0 && !(waits[1].revents & POLLIN)) {
            if (!(waits[0].revents & POLLIN))
                continue;
            const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            converse(connection);
            close(connection);
        }
    }
};

ClearTextAuthServer::ClearTextAuthServer(std::string greeting, std::string switchTo)
    : state_(std::make_unique<State>()) {
    state_->greeting = std::move(greeting);
    state_->switchTo = std::move(switchTo);
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof endpoint;
    state_->listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (state_->listener < 0 ||
        bind(state_->listener, reinterpret_cast<sockaddr*>(&endpoint), sizeof endpoint) != 0 ||
        listen(state_->listener, 4) != 0 ||
        getsockname(state_->listener, reinterpret_cast<sockaddr*>(&endpoint), &length) != 0 ||
        pipe2(state_->wakeUp, O_CLOEXEC) != 0) {
        const std::string reason = std::strerror(errno);
        if (state_->listener >= 0)
            close(state_->listener);
        throw std::runtime_error("cannot listen on 127.0.0.1: " + reason);
    }
    state_->port = ntohs(endpoint.sin_port);
    state_->thread = std::thread([state = state_.get()] { state->serveUntilWoken(); });
}

ClearTextAuthServer::~ClearTextAuthServer() {
    const char byte = 0;
    [[maybe_unused]] const auto written = write(state_->wakeUp[1], &byte, 1);
    state_->thread.join();
    close(state_->listener);
    close(state_->wakeUp[0]);
    close(state_->wakeUp[1]);
}

unsigned ClearTextAuthServer::port() const {
    return state_->port;
}

std::string ClearTextAuthServer::received() const {
    std::lock_guard lock(state_->mutex);
    return state_->received;
}

} // namespace precivox::test
