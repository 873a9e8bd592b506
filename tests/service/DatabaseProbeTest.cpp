#include "DatabaseProbe.h"

#include "LogCapture.h"
#include "PrivateServer.h"

#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <thread>

namespace precivox {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A server of the test's own; the harness's server is on 127.0.0.1.
constexpr const char* kOwnServer = "127.0.0.8";
// Only so that a probe that never changes its mind fails the test instead of hanging it.
constexpr auto kPatience = 60s;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int countLines(const std::string& text, const std::string& start) {
    int count = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto end = text.find('\n', at);
        count += text.compare(at, start.size(), start) == 0;
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return count;
}

// Waits for the probe to say `ready`, and prints how long that took. Whether the last probe
// succeeded follows: against a hung server readiness goes first, when the last success
// grows old, and the probe waiting for that server fails at its time-out.
void expectReadiness(const DatabaseProbe& probe, bool ready, const char* after) {
    const auto start = Clock::now();
    auto waitFor = [&](const std::function<bool(const DatabaseProbeReport&)>& wanted) {
        while (!wanted(probe.report()) && Clock::now() - start < kPatience)
            std::this_thread::sleep_for(50ms);
        return wanted(probe.report());
    };
    ASSERT_TRUE(waitFor([&](const auto& report) { return report.ready(Clock::now()) == ready; }))
        << after;
    std::cout << (ready ? "ready " : "not ready ") << secondsSince(start) << " s " << after
              << std::endl;
    EXPECT_TRUE(waitFor([&](const auto& report) { return report.up == ready; })) << after;
}

TEST(DatabaseProbe, FollowsTheServerThroughStopRestartHangAndReturn) {
    test::PrivateServer server(kOwnServer);
    test::LogCapture log;
    auto probe = std::make_unique<DatabaseProbe>(server.administrator());
    expectReadiness(*probe, true, "after start");

    server.stop();
    expectReadiness(*probe, false, "after the server stopped");
    EXPECT_TRUE(probe->report().lastError.has_value());
    server.start();
    expectReadiness(*probe, true, "after the server started again");

    server.freeze();
    expectReadiness(*probe, false, "after the server hung");
    server.thaw();
    expectReadiness(*probe, true, "after the server came back");
    // One line per change, however many probes each state lasted.
    const std::string database =
        "database " + server.administrator().database + " on " + kOwnServer;
    EXPECT_EQ(countLines(log.text(), database + ": connected"), 1) << log.text();
    EXPECT_EQ(countLines(log.text(), database + ": stopped answering ("), 2) << log.text();
    EXPECT_EQ(countLines(log.text(), database + ": answering again"), 2) << log.text();

    // A probe is waiting for the hung server when the probe is destroyed.
    server.freeze();
    std::this_thread::sleep_for(1500ms);
    const auto destroying = Clock::now();
    probe.reset();
    std::cout << "destroyed in " << secondsSince(destroying) << " s against a hung server"
              << std::endl;
    EXPECT_LT(Clock::now() - destroying, 12s) << "destruction waited beyond the time-outs";
    server.thaw();
}

} // namespace
} // namespace precivox
