#include "ClearTextAuthServer.h"

#include "AcceptLoop.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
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
    mutable std::mutex mutex;
    std::string received;
    std::optional<AcceptLoop> loop; // last: it ends before what it uses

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
};

ClearTextAuthServer::ClearTextAuthServer(std::string greeting, std::string switchTo)
    : state_(std::make_unique<State>()) {
    state_->greeting = std::move(greeting);
    state_->switchTo = std::move(switchTo);
    state_->loop.emplace("127.0.0.1", 0, [state = state_.get()](int connection) {
        state->converse(connection);
        close(connection);
    });
}

ClearTextAuthServer::~ClearTextAuthServer() = default;

unsigned ClearTextAuthServer::port() const {
    return state_->loop->port();
}

std::string ClearTextAuthServer::received() const {
    std::lock_guard lock(state_->mutex);
    return state_->received;
}

} // namespace precivox::test
