/*
 * Exercises the connection's time-out on servers that stop answering: a private server the test
 * can freeze and thaw, and a silent server that accepts a connection but never replies. Both must
 * fail with a lost-connection message and leave the connection closed; after a thaw, the next
 * statement reconnects by itself.
 */
#include "Connection.h"
#include "ErrorMessage.h"
#include "Errors.h"
#include "PrivateServer.h"
#include "SilentServer.h"
#include "TestDatabase.h"

#include <functional>
#include <gmock/gmock.h>
#include <string>

namespace precivox {
namespace {

using ::testing::HasSubstr;

// Loopback addresses of the tests' own servers; the harness's server is on 127.0.0.1.
constexpr const char* kOwnServer = "127.0.0.3";
constexpr const char* kSilentServer = "127.0.0.4";

// Runs a one-cell query and returns its text, or (null) when the cell is null.
std::string answerOf(Connection& connection) {
    return std::string(connection.execute("select 'answered'").cell(0, 0).value_or("(null)"));
}

class ConnectionOutage : public ::testing::Test {
protected:
    test::PrivateServer server{kOwnServer};
    test::TestDatabase db{server.administrator()};
};

TEST_F(ConnectionOutage, ServerThatStopsAnsweringFailsTheStatementAfterTheTimeOut) {
    Connection connection(db.parameters());
    ASSERT_EQ(answerOf(connection), "answered");
    server.freeze();
    // The frozen server neither answers nor closes, so the statement can only end by the time-out.
    EXPECT_THAT(test::messageOf([&] { answerOf(connection); }), HasSubstr("Lost connection"));
    EXPECT_FALSE(connection.connected());
    server.thaw();
    EXPECT_EQ(answerOf(connection), "answered");
}

TEST(SilentServer, ConnectingFailsAfterTheTimeOut) {
    test::SilentServer silent(kSilentServer);
    ConnectionParameters parameters;
    parameters.host = kSilentServer;
    parameters.password = "unused";
    Connection connection(parameters);
    EXPECT_THAT(test::messageOf([&] { connection.open(); }), HasSubstr("Lost connection"));
    EXPECT_FALSE(connection.connected());
    // One accepted connection shows the failure came from waiting on a reached server, not from a
    // refused one.
    EXPECT_EQ(silent.accepted(), 1) << "the connection reached the silent server";
}

} // namespace
} // namespace precivox
