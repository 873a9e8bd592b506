#pragma once

#include <functional>
#include <string>
#include <thread>

namespace precivox::test {

// A listening socket on ADDRESS:PORT (port 0: a free one) whose connections are handed, one
// at a time, to `accepted` on a thread of its own until it is destroyed. `accepted` owns
// the connection it is given. Raises std::runtime_error when it cannot listen.
class AcceptLoop {
public:
    using Accepted = std::function<void(int connection)>;

    AcceptLoop(const std::string& address, unsigned port, Accepted accepted);
    ~AcceptLoop();
    AcceptLoop(const AcceptLoop&) = delete;
    AcceptLoop& operator=(const AcceptLoop&) = delete;

    unsigned port() const { return port_; }

private:
    void acceptUntilWoken();

    Accepted accepted_;
    int listener_ = -1;
    int wakeUp_[2] = {-1, -1};
    unsigned port_ = 0;
    std::thread thread_;
};

} // namespace precivox::test
