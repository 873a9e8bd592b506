/*
 * Tests Connection against the harness's server: opening with spoilt parameters, a password note
 * prefixing a refused login, the count of failed statements, refusing plugins that could send the
 * password in clear, reopening after a lost or never-opened session, and escaping. Cases that
 * spoil parameters build their own Connection from db.parameters() and change its parameters in
 * place, so the fixture's shared connection is left as it was for the other tests.
 */
#include "ClearTextAuthServer.h"
#include "DatabaseTest.h"
#include "ErrorMessage.h"
#include "Errors.h"
#include "LogCapture.h"
#include "Query.h"

#include <chrono>
#include <functional>
#include <gmock/gmock.h>
#include <string>
#include <thread>

namespace precivox {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class ConnectionTest : public DatabaseTest {};

// Reads the server's id for the session; equal ids before and after prove one unbroken session, a
// different id proves a reconnect.
int64_t connectionId(Connection& connection) {
    Query query(connection);
    query.setSql("select connection_id()");
    query.open();
    return query.field(0).asLargeInt();
}

TEST_F(ConnectionTest, OpeningFailsWithTheClientsMessage) {
    const struct {
        const char* name;
        std::function<void(ConnectionParameters&)> spoil;
        ::testing::Matcher<std::string> message;
    } cases[] = {
        {"nothing listening", [](auto& p) { p.port = 1; },
         StartsWith("Can't connect to server on '127.0.0.1'")},
        {"wrong password", [](auto& p) { p.password += "x"; },
         StartsWith("Access denied for user 'root'@")},
        {"unknown database", [](auto& p) { p.database = "no_such_db"; },
         "Unknown database 'no_such_db'"},
    };
    // Each case spoils a fresh copy: port 1 has nothing listening, an extra character breaks the
    // password, and an unknown name makes the server refuse the database.
    for (const auto& c : cases) {
        Connection spoilt(db.parameters());
        c.spoil(spoilt.parameters());
        EXPECT_THAT(test::messageOf([&] { spoilt.open(); }), c.message) << c.name;
        // A failed open must leave the connection closed.
        EXPECT_FALSE(spoilt.connected()) << c.name;
    }
}

// The settings' note on the password leads a refused login, and only that: the reader is
// sent to the settings file, not to the server's accounts.
TEST_F(ConnectionTest, ARefusedLoginIsExplainedByThePasswordsNote) {
    // The note is put before the server's message, joined by a colon, only when the server refused
    // the login.
    const std::string note = "The settings file has no database password";
    Connection refused(db.parameters());
    refused.parameters().password += "x";
    refused.parameters().passwordNote = note;
    EXPECT_THAT(test::messageOf([&] { refused.open(); }),
                StartsWith(note + ": Access denied for user 'root'@"));
    // With nothing listening the failure has nothing to do with the password, so the same note
    // must not appear.
    refused.parameters().port = 1;
    EXPECT_THAT(test::messageOf([&] { refused.open(); }),
                StartsWith("Can't connect to server on '127.0.0.1'"));
}

// A figure that an alert follows: whichever call of a statement met the server away or the
// login refused, the statement counts once; opening alone is no statement.
TEST_F(ConnectionTest, EveryFailedStatementIsCountedOnce) {
    // Four kinds of call that each count as one statement: plain execute, escaping, asking whether
    // backslash escapes are on, and opening a Query.
    const std::pair<const char*, std::function<void(Connection&)>> statements[] = {
        {"execute", [](Connection& c) { c.execute("select 1"); }},
        {"escape", [](Connection& c) { c.escape("7891317202644"); }},
        {"backslashEscapes", [](Connection& c) { c.backslashEscapes(); }},
        {"query",
         [](Connection& c) {
             Query query(c);
             query.setSql("select 1");
             query.open();
         }},
    };
    const std::pair<const char*, std::function<void(ConnectionParameters&)>> spoils[] = {
        {"nothing listening", [](auto& p) { p.port = 1; }},
        {"wrong password", [](auto& p) { p.password += "x"; }},
    };
    // For each spoilt parameter set, opening fails without being counted, then each statement
    // tries to open again, fails and raises the count by exactly one, ending at 4.
    for (const auto& [spoilt, spoil] : spoils) {
        Connection away(db.parameters());
        spoil(away.parameters());
        EXPECT_THROW(away.open(), DatabaseError);
        // A failed open by itself adds nothing to the count.
        EXPECT_EQ(away.failedStatements(), 0u) << spoilt;
        std::uint64_t expected = 0;
        for (const auto& [name, statement] : statements) {
            EXPECT_THROW(statement(away), DatabaseError) << spoilt << ", " << name;
            EXPECT_EQ(away.failedStatements(), ++expected) << spoilt << ", " << name;
        }
    }
    // On the working connection the same four calls succeed and count nothing; only the statement
    // on a missing table raises the count, to 1.
    for (const auto& [name, statement] : statements)
        statement(connection);
    EXPECT_THROW(connection.execute("select * from missing"), DatabaseError);
    EXPECT_EQ(connection.failedStatements(), 1u);
}

// Whatever answers at the database's address (a stopped server's address taken, a spoofed
// neighbour) may ask for a plugin that sends the password in clear.
TEST_F(ConnectionTest, APluginThatSendsThePasswordInClearIsRefusedBeforeItLeaves) {
    const std::string password = "the-store-secret";
    const struct {
        const char* greeting;
        const char* switchTo;
        std::string refusal;
    } cases[] = {
        {"mysql_clear_password", "mysql_clear_password",
         "the server asked for the authentication plugin mysql_clear_password"},
        {"dialog", "dialog", "the server asked for the authentication plugin dialog"},
        // The client library names the greeting's plugin here, not the one refused.
        {"mysql_native_password", "mysql_clear_password",
         "the server switched to an authentication plugin that the client library does not "
         "name"},
    };
    // Each fake server greets with one plugin and switches to another when the client answers: the
    // first two ask for a clear-text plugin from the start, the third greets with an allowed one
    // and switches later.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.greeting + std::string(" then ") + c.switchTo);
        test::ClearTextAuthServer server(c.greeting, c.switchTo);
        test::LogCapture log;
        Connection spoofed({"127.0.0.1", "gerente", "root", password, server.port(), ""});
        const std::string expected =
            "Database login to 127.0.0.1:" + std::to_string(server.port()) +
            " refused: " + c.refusal +
            ", which may send the password in clear; only "
            "mysql_native_password, client_ed25519, "
            "caching_sha2_password and sha256_password are used";
        // Both attempts must raise the identical message, so a refusal leaves nothing that changes
        // the next try.
        for (int attempt = 0; attempt < 2; ++attempt)
            EXPECT_EQ(test::messageOf([&] { spoofed.open(); }), expected);
        EXPECT_FALSE(spoofed.connected());
        // Yet the log holds the refusal once, ending in a single newline.
        EXPECT_EQ(log.text(), expected + "\n") << "once, however often it is tried";
        // The password must not be among the bytes the fake server received, so the refusal
        // happens before the client answers the plugin.
        EXPECT_EQ(server.received().find(password), std::string::npos);
    }
    // The real server's login uses one of the allowed plugins, so the refusal rule does not block
    // ordinary logins.
    connection.open();
    EXPECT_TRUE(connection.connected()) << "the private server's login is one of the allowed";
}

// The program goes on after a failed start and recovers once the server is reachable.
TEST_F(ConnectionTest, AStatementOpensAClosedConnection) {
    // Port 1 makes the shared connection's first statement fail to open; the query must stay
    // inactive and the connection reusable.
    connection.parameters().port = 1;
    Query query(connection);
    query.setSql("select 1");
    EXPECT_THAT(test::messageOf([&] { query.open(); }), HasSubstr("Can't connect"));
    EXPECT_FALSE(query.active());

    // With the port restored, opening the query reconnects without a separate Connection::open.
    connection.parameters().port = db.parameters().port;
    query.open();
    EXPECT_TRUE(connection.connected());
    EXPECT_EQ(query.field(0).asInteger(), 1);
}

TEST_F(ConnectionTest, AFailingStatementRaisesTheServersMessageAndKeepsTheConnection) {
    const struct {
        const char* sql;
        ::testing::Matcher<std::string> message;
    } cases[] = {
        {"select * from missing", "Table '" + db.name() + ".missing' doesn't exist"},
        {"selec 1", StartsWith("You have an error in your SQL syntax")},
        {"select nope from dual", HasSubstr("Unknown column 'nope'")},
    };
    connection.open();
    int64_t id = connectionId(connection);
    // Each statement fails on the server (missing table, bad syntax, unknown column) rather than
    // losing the session, so connected() must stay true throughout.
    for (const auto& c : cases) {
        EXPECT_THAT(test::messageOf([&] { connection.execute(c.sql); }), c.message) << c.sql;
        EXPECT_TRUE(connection.connected()) << c.sql;
    }
    // The session id taken before the failures must match the one after, proving no reconnect
    // happened.
    EXPECT_EQ(connectionId(connection), id);
}

TEST_F(ConnectionTest, ALostConnectionIsOpenedAgainByTheNextStatement) {
    const struct {
        const char* name;
        std::function<void(Connection& victim, int64_t id)> kill;
    } cases[] = {
        {"killed from another connection while idle: noticed before the next statement",
         [&](Connection&, int64_t id) {
             // A second connection kills the victim's session, then polls the process list up to
             // 100 times at 50 ms, about five seconds, so the victim's next statement meets an end
             // the server has already closed.
             Connection other(db.parameters());
             other.execute("kill connection " + std::to_string(id));
             // Gone from the list once the server has closed its end.
             const std::string listed =
                 "select id from information_schema.processlist where id = " + std::to_string(id);
             for (int i = 0; i < 100 && other.execute(listed).rowCount() != 0; ++i)
                 std::this_thread::sleep_for(std::chrono::milliseconds(50));
         }},
        {"killed by its own statement: that statement fails",
         [](Connection& victim, int64_t) {
             // The statement that kills its own session is the one that fails, and the connection
             // is marked closed at once.
             EXPECT_THROW(victim.execute("kill connection connection_id()"), DatabaseError);
             EXPECT_FALSE(victim.connected());
         }},
    };
    for (const auto& c : cases) {
        Connection victim(db.parameters());
        int64_t id = connectionId(victim);
        c.kill(victim, id);
        // In both cases the next statement opens a new session, so the id differs and the
        // connection is open again.
        EXPECT_NE(connectionId(victim), id) << c.name;
        EXPECT_TRUE(victim.connected()) << c.name;
    }
}

TEST_F(ConnectionTest, EscapedTextsAreLookedUpLiterally) {
    // Stored through hexadecimal literals, so that the escaping under test plays no part.
    db.run(
        "create table t (id int, s varchar(40));"
        "insert into t values (1, x'22'), (2, x'5C'), (3, x'27'), (4, x'22206F72202231223D2231'),"
        " (5, x'5C22'), (6, x'410A0D1A00'), (7, 'x');");
    const struct {
        const char* name;
        std::string text;
        int id; // 0: no row
    } cases[] = {
        {"double quote", "\"", 1},
        {"backslash", "\\", 2},
        {"single quote", "'", 3},
        {"injection stored", "\" or \"1\"=\"1", 4},
        {"backslash and quote", "\\\"", 5},
        {"control characters", std::string("A\n\r\x1A\0", 5), 6},
        {"injection not stored", "x\" or \"1\"=\"1", 0},
    };
    // Escaping must hold in both modes; the mode is changed on a connection already open, so
    // escape has to follow the session's current setting.
    for (const char* mode : {"default", "NO_BACKSLASH_ESCAPES"}) {
        // The default case sets sql_mode to the empty string.
        connection.execute(std::string("set session sql_mode = '") +
                           (std::string(mode) == "default" ? "" : mode) + "'");
        for (const auto& c : cases) {
            Query query(connection);
            // The text sits inside double quotes, so an unescaped double quote or backslash would
            // end the literal early; the last case checks that an injected condition matches no
            // row.
            query.setSql("select id from t where s = \"" + connection.escape(c.text) + "\"");
            query.open();
            if (c.id == 0) {
                EXPECT_TRUE(query.isEmpty()) << mode << ": " << c.name;
            } else {
                EXPECT_EQ(query.recordCount(), 1u) << mode << ": " << c.name;
                EXPECT_EQ(query.field(0).asInteger(), c.id) << mode << ": " << c.name;
            }
        }
    }
}

TEST_F(ConnectionTest, TextsTravelAsLatin1Bytes) {
    // The server converts a column of another character set to the connection's.
    for (const char* charset : {"latin1", "utf8mb4"}) {
        // The table is dropped first because the loop creates it once per character set.
        db.run(
            std::string("drop table if exists t; create table t (s varchar(10)) character set ") +
            charset + "; insert into t values (_latin1 x'E9');");
        Query query(connection);
        // The single byte \xE9 is sent and expected back unchanged in both tables, which holds
        // only if the connection itself talks latin1.
        query.setSql("select s from t where s = \"\xE9\"");
        query.open();
        ASSERT_EQ(query.recordCount(), 1u) << charset;
        EXPECT_EQ(query.field(0).asString(), "\xE9") << charset;
    }
}

} // namespace
} // namespace precivox
