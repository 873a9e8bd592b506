/*
 * Implements the fixture and its helpers. Each test gets a TerminalServer on a loopback port the
 * system chooses, with TerminalConnection clients speaking its line protocol. The helpers wait at
 * most kPatience for a line, a closure or a condition, polling every 2 ms.
 */
#include "TerminalServerFixture.h"

#include <sys/resource.h>
#include <thread>

namespace precivox::test {

void TerminalServerTest::startServer(std::chrono::milliseconds helloTimeout) {
    TerminalServerOptions options;
    options.session.helloTimeout = helloTimeout;
    startServer(std::move(options));
}

void TerminalServerTest::startServer(TerminalServerOptions options) {
    // The endpoint is always loopback on port 0, whatever the caller set, so tests running in
    // parallel each get their own port.
    options.endpoint = kLoopbackAnyPort;
    // Destroying the old server first means whatever it logs while stopping is cleared rather than
    // mixed into the new server's log.
    server_.reset(); // before its lines are cleared
    log_.clear();
    server_ = std::make_unique<TerminalServer>(options);
    server_->vInitialize();
    server_->tc_startserver();
    // A failed ASSERT here ends only this helper, and the message includes the log to show why the
    // server did not listen.
    ASSERT_NE(server_->listeningPort(), 0) << log_.text();
}

std::string TerminalServerTest::stopServerAndReadLog() {
    server_.reset();
    return log_.text();
}

std::unique_ptr<TerminalConnection> TerminalServerTest::connect(const std::string& from) {
    return std::make_unique<TerminalConnection>("127.0.0.1", server_->listeningPort(), kPatience,
                                                from);
}

std::unique_ptr<TerminalConnection> TerminalServerTest::registerTerminal(int32_t number,
                                                                         const std::string& from) {
    auto connection = connect(from);
    // Registration is the line "HELLO n" answered by "WELCOME n"; a wrong answer is recorded as a
    // failure, but the connection is still returned.
    connection->send("HELLO " + std::to_string(number) + "\n");
    EXPECT_EQ(nextLine(*connection), "WELCOME " + std::to_string(number));
    return connection;
}

TTabConectados TerminalServerTest::table() {
    TTabConectados snapshot;
    server_->GetTabConectados(1, &snapshot);
    return snapshot;
}

std::vector<TakenScan> TerminalServerTest::takeAllScans() {
    std::vector<TakenScan> scans;
    int32_t terminal = 0;
    int32_t unused = -1;
    const uint8_t* buffer = nullptr;
    int32_t length = -1;
    // Drains every waiting scan; each barcode is taken as length bytes starting after the buffer's
    // first byte.
    while (server_->bReceiveBarcode(terminal, unused, buffer, length))
        scans.push_back({terminal, std::string(reinterpret_cast<const char*>(buffer) + 1,
                                               static_cast<std::size_t>(length))});
    return scans;
}

std::string nextLine(TerminalConnection& connection) {
    auto reading = connection.readLine(kPatience);
    EXPECT_EQ(reading.status, TerminalConnection::Status::Line) << "no line from the server";
    return reading.line;
}

bool closedByServer(TerminalConnection& connection) {
    // Skips any lines the server still sends; it is false when the read times out instead of the
    // connection closing.
    for (;;) {
        const auto reading = connection.readLine(kPatience);
        if (reading.status != TerminalConnection::Status::Line)
            return reading.status == TerminalConnection::Status::Closed;
    }
}

void sync(TerminalConnection& connection) {
    // SYNC is not a command, so the server answers with an error; because lines are handled in
    // order, that reply shows that everything sent earlier has been handled.
    connection.send("SYNC\n");
    EXPECT_EQ(nextLine(connection), "ERROR unknown command");
}

bool waitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // The condition is tested before the clock, so one that already holds returns at once without
    // sleeping.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool stillOpen(TerminalConnection& connection) {
    // A zero wait reports TimedOut only when there is neither a pending line nor a closure.
    return connection.readLine(std::chrono::milliseconds(0)).status ==
           TerminalConnection::Status::TimedOut;
}

std::string loopbackHost(int n) {
    return "127.0.0." + std::to_string(n);
}

void allowDescriptors(std::size_t count) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Only raises the soft limit, never lowers it, and it fails the test when the hard limit is
    // below count.
    if (limit.rlim_cur >= count)
        return;
    ASSERT_GE(limit.rlim_max, count) << "the open-files limit is too low for this test";
    limit.rlim_cur = count;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
}

} // namespace precivox::test
