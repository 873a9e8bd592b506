/*
 * Checks ServiceHealth over fakes the test changes as it goes. It covers the one-line reason for
 * not being ready, the ready, status and stopping notifications to a systemd socket, and the
 * metrics text built from terminal, database and activity figures. make() builds the health over
 * the fixture's fields, and changes made afterwards show in its later answers.
 */
#include "ServiceHealth.h"

#include "FakeServiceSources.h"
#include "NotifySocket.h"

#include <gmock/gmock.h>

namespace precivox {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

ScanReport scan(ScanAnswers::Record::Answer answer) {
    ScanReport report;
    report.terminal = 5;
    report.barcode = "789";
    report.sent.answer = answer;
    return report;
}

// The health over a terminal server and a probe the test sets, with real activity.
class Health : public ::testing::Test {
protected:
    // Removes NOTIFY_SOCKET so it does not reach later tests.
    void TearDown() override { unsetenv("NOTIFY_SOCKET"); }

    std::unique_ptr<ServiceHealth> make() {
        // failedStatements is read through a lambda each time it is needed, not taken once at
        // construction.
        return std::make_unique<ServiceHealth>(
            ServiceHealth::Sources{terminals, [this] { return failedStatements; }, activity},
            std::make_unique<test::FakeDatabaseStatus>(database));
    }

    test::FakeTerminalStatus terminals;
    DatabaseProbeReport database;
    std::uint64_t failedStatements = 0;
    ServiceActivity activity{"1.0.0.8"};
};

TEST_F(Health, ReadinessSaysInOneLineWhatIsNotReady) {
    const auto now = std::chrono::steady_clock::now();
    const struct {
        bool listening;
        bool up;
        std::optional<std::chrono::steady_clock::duration> answeredAgo;
        std::optional<std::string> lastError;
        std::optional<std::string> line; // nothing: ready
    } cases[] = {
        {true, true, std::nullopt, std::nullopt, std::nullopt},
        {true, false, 1s, "Lost connection to server during query", std::nullopt},
        {false, true, std::nullopt, std::nullopt, "not ready: the terminal listener is not up"},
        {true, false, std::nullopt, "Can't connect to server on '127.0.0.1' (111)",
         "not ready: the database has not answered for 4 s (Can't connect to server on "
         "'127.0.0.1' (111))"},
        {true, false, 5s, std::nullopt, "not ready: the database has not answered for 4 s"},
        {true, false, 5s, "Lost connection\r\nto server",
         "not ready: the database has not answered for 4 s (Lost connection\\x0D\\x0Ato server)"},
    };
    // The cases share one health, so each sets every field again. A database down but answered 1 s
    // ago is still ready, and both one never answered and one answered 5 s ago are reported with 4
    // s, so the figure is not the time since the last answer.
    const auto health = make();
    for (const auto& c : cases) {
        terminals.up = c.listening;
        database.up = c.up;
        // Reset first, so a case without answeredAgo has no last success.
        database.lastSuccess.reset();
        if (c.answeredAgo)
            database.lastSuccess = now - *c.answeredAgo;
        database.lastError = c.lastError;
        EXPECT_EQ(health->notReady(), c.line) << c.line.value_or("ready");
    }
}

TEST_F(Health, TellsSystemdItIsReadyAndKeepsItsStatusLineCurrent) {
    test::NotifySocket systemd;
    setenv("NOTIFY_SOCKET", systemd.path().c_str(), 1);
    terminals.numbers.connected = 2;
    database.up = true;
    // Four scans, one of them answered none, so the status counts 3 answered.
    for (auto answer : {ScanAnswers::Record::Answer::price, ScanAnswers::Record::Answer::price,
                        ScanAnswers::Record::Answer::notFound, ScanAnswers::Record::Answer::none})
        activity.scanReported(scan(answer));
    const auto health = make();

    health->ready();
    EXPECT_EQ(systemd.receive(), "READY=1");
    EXPECT_EQ(systemd.receive(),
              "STATUS=2 terminals connected, database up, 3 scans answered one a second");
    terminals.numbers.connected = 3;
    database.up = false;
    // Up to 3 s for the next refresh, which must carry the new terminal count and database state.
    EXPECT_EQ(systemd.receive(3s),
              "STATUS=3 terminals connected, database down, 3 scans answered one a second")
        << "refreshed every second";
    health->stopping();
    EXPECT_EQ(systemd.receive(), "STOPPING=1");
}

TEST_F(Health, TheFiguresOfOthersAreReadWhenAsked) {
    const auto health = make();
    // In order: connected, connections, disconnects, scans waiting and dropped scans, as the
    // expected lines show.
    terminals.numbers = {2, 9, 7, 1, 4};
    failedStatements = 6;
    const std::string metrics = health->metricsText();
    // The newlines around each expected line make it match a whole line, not a prefix of a longer
    // name or value.
    for (const char* line :
         {"\nprecivox_terminals_connected 2\n", "\nprecivox_terminal_connections_total 9\n",
          "\nprecivox_terminal_disconnects_total 7\n", "\nprecivox_scans_waiting 1\n",
          "\nprecivox_scans_total{result=\"dropped\"} 4\n", "\nprecivox_database_up 0\n",
          "\nprecivox_database_errors_total 6\n"})
        EXPECT_THAT(metrics, HasSubstr(line));
    // The database state is read again for each metrics text.
    database.up = true;
    EXPECT_THAT(health->metricsText(), HasSubstr("\nprecivox_database_up 1\n"));
}

} // namespace
} // namespace precivox
