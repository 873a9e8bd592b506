#pragma once

#include "ListenAddress.h"
#include "SessionCore.h"

#include <cstdint>
#include <memory>

namespace precivox {

// The terminals' TCP transport over Asio, on an I/O thread of its own: it accepts, reads,
// writes and sets the socket options. What comes and goes on its connections is the
// session core's to judge.
class AsioTerminalListener {
public:
    explicit AsioTerminalListener(SessionCore& core);
    // Stops the I/O thread; the connections close with it.
    ~AsioTerminalListener();
    AsioTerminalListener(const AsioTerminalListener&) = delete;
    AsioTerminalListener& operator=(const AsioTerminalListener&) = delete;

    // Listens on `address` and starts the I/O thread. Returns the port listened on; raises
    // std::system_error when it cannot listen.
    uint16_t listen(const ListenAddress& address);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace precivox
