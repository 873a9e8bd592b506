#pragma once

#include <memory>
#include <string>

namespace precivox::test {

// Answers on 127.0.0.1, on a port of its own, as a database server out for the password:
// greets with the authentication plugin `greeting` and, should the client answer, asks it
// to switch to `switchTo`, then reads its answer and hangs up. Keeps every byte the
// clients sent.
class ClearTextAuthServer {
public:
    ClearTextAuthServer(std::string greeting, std::string switchTo);
    ~ClearTextAuthServer();
    ClearTextAuthServer(const ClearTextAuthServer&) = delete;
    ClearTextAuthServer& operator=(const ClearTextAuthServer&) = delete;

    unsigned port() const;
    std::string received() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace precivox::test
