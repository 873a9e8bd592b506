/*
 * Accepts TCP connections on an address at port 3306 and never reads from or writes to them, only
 * holding and counting them. State is owned through a unique_ptr and shared with the accept
 * callback by raw pointer. ~State resets the loop before closing the held descriptors, as the
 * comment on held requires.
 */
#include "SilentServer.h"

#include "AcceptLoop.h"

#include <atomic>
#include <optional>
#include <unistd.h>
#include <vector>

namespace precivox::test {

struct SilentServer::State {
    std::atomic<int> accepted{0};
    std::vector<int> held; // the accepting thread's only, until it has ended
    std::optional<AcceptLoop> loop;

    ~State() {
        loop.reset();
        for (int connection : held)
            close(connection);
    }
};

SilentServer::SilentServer(const std::string& address) : state_(std::make_unique<State>()) {
    state_->loop.emplace(address, 3306, [state = state_.get()](int connection) {
        state->held.push_back(connection);
        ++state->accepted;
    });
}

SilentServer::~SilentServer() = default;

int SilentServer::accepted() const {
    return state_->accepted;
}

} // namespace precivox::test
