/*
 * Gives each TestDatabase a uniquely named latin1 database on a loopback server and drops it in
 * the destructor. The server's parameters come either from environment variables or from the
 * caller, and both paths check for a loopback host. Every operation opens a fresh connection with
 * CLIENT_MULTI_STATEMENTS. It sends the whole script as one query and walks the results, reporting
 * the number of the statement that failed.
 */
#include "TestDatabase.h"

#include "TestFiles.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mysql.h>
#include <stdexcept>
#include <unistd.h>

namespace precivox::test {

namespace {

struct MysqlClose {
    void operator()(MYSQL* mysql) const { mysql_close(mysql); }
};
using Session = std::unique_ptr<MYSQL, MysqlClose>;

std::string requiredVariable(const char* name) {
    const char* value = std::getenv(name);
    if (!value)
        throw std::runtime_error(std::string(name) +
                                 " is not set: run the tests through scripts/test.sh");
    return value;
}

// Tests never reach beyond this machine; "localhost" is refused too, since the client
// library would take it for some local socket rather than the test server.
bool isLoopback(const std::string& host) {
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

ConnectionParameters serverFromEnvironment() {
    ConnectionParameters server;
    server.host = requiredVariable("PRECIVOX_TEST_DB_HOST");
    if (!isLoopback(server.host))
        throw std::runtime_error("PRECIVOX_TEST_DB_HOST " + server.host +
                                 " is not a loopback address");
    std::string port = requiredVariable("PRECIVOX_TEST_DB_PORT");
    char* end = nullptr;
    // The whole string must be digits with a value from 1 to 65535. For example, "3306x" leaves
    // end at 'x' and is refused, and "0" is refused too.
    unsigned long number = std::strtoul(port.c_str(), &end, 10);
    if (port.empty() || *end != '\0' || number == 0 || number > 65535)
        throw std::runtime_error("PRECIVOX_TEST_DB_PORT " + port + " is not a port");
    server.port = static_cast<unsigned>(number);
    server.password = requiredVariable("PRECIVOX_TEST_DB_PASSWORD");
    return server;
}

Session connect(const ConnectionParameters& server, const std::string& database) {
    Session session(mysql_init(nullptr));
    if (!session)
        throw std::runtime_error("mysql_init failed");
    // The 10-second connect timeout makes an unreachable server fail the test quickly. latin1 is
    // the character set the script bytes are sent in.
    unsigned timeout = 10;
    mysql_options(session.get(), MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_options(session.get(), MYSQL_SET_CHARSET_NAME, "latin1");
    // An empty database name connects with no default database, which CREATE DATABASE and DROP
    // DATABASE need.
    if (!mysql_real_connect(session.get(), server.host.c_str(), server.user.c_str(),
                            server.password.c_str(), database.empty() ? nullptr : database.c_str(),
                            server.port, nullptr, CLIENT_MULTI_STATEMENTS))
        throw std::runtime_error("Cannot reach the test database server at " + server.host + ":" +
                                 std::to_string(server.port) + ": " + mysql_error(session.get()));
    return session;
}

void runScript(MYSQL* mysql, std::string_view script) {
    auto fail = [&](int statement) {
        return std::runtime_error("Statement " + std::to_string(statement) +
                                  " of the test script failed: " + mysql_error(mysql));
    };
    // Statements are counted from 1. A failed mysql_real_query means the first statement failed.
    int statement = 1;
    if (mysql_real_query(mysql, script.data(), script.size()) != 0)
        throw fail(statement);
    for (;;) {
        // Result sets are freed as they come. No result while fields are expected means the
        // statement that should return rows failed.
        if (MYSQL_RES* result = mysql_store_result(mysql))
            mysql_free_result(result);
        else if (mysql_field_count(mysql) != 0)
            throw fail(statement);
        // mysql_next_result returns 0 when another result follows, -1 when none does, and a
        // positive value when the next statement failed. So the counter moves first. For example,
        // in "A; B; C" with B failing, it reports statement 2.
        int more = mysql_next_result(mysql);
        ++statement;
        if (more > 0)
            throw fail(statement);
        if (more < 0)
            return;
    }
}

// The pid separates processes, the counter separates objects in one process, and the reduced clock
// value separates runs that reuse a pid.
std::string uniqueName() {
    static std::atomic<unsigned> counter{0};
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return "precivox_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" +
           std::to_string(now % 1000000007);
}

} // namespace

TestDatabase::TestDatabase() : TestDatabase(serverFromEnvironment()) {}

TestDatabase::TestDatabase(ConnectionParameters administrator)
    : server_(std::move(administrator)), name_(uniqueName()) {
    // Checked again here because parameters supplied by a caller bypass serverFromEnvironment. The
    // generated name holds only letters, digits and underscores, so it is safe inside backquotes.
    if (!isLoopback(server_.host))
        throw std::runtime_error("the test server " + server_.host + " is not a loopback address");
    Session session = connect(server_, "");
    runScript(session.get(), "CREATE DATABASE `" + name_ + "` CHARACTER SET latin1");
}

TestDatabase::~TestDatabase() {
    // Every error is swallowed so the destructor never throws.
    try {
        Session session = connect(server_, "");
        runScript(session.get(), "DROP DATABASE IF EXISTS `" + name_ + "`");
    } catch (const std::exception&) {
        // The private server is thrown away after the run; a database left behind is
        // harmless there.
    }
}

ConnectionParameters TestDatabase::parameters() const {
    // The administrator's credentials plus this database's name.
    ConnectionParameters parameters = server_;
    parameters.database = name_;
    return parameters;
}

void TestDatabase::run(std::string_view script) const {
    // Each call opens a new connection with this database as its default.
    Session session = connect(server_, name_);
    runScript(session.get(), script);
}

void TestDatabase::loadSchema() const {
    run(readFile(PRECIVOX_SQL_DIR "/schema.sql"));
}

void TestDatabase::loadSampleStore() const {
    // The sample store's rows go into the tables schema.sql creates, so the schema comes first.
    loadSchema();
    run(readFile(PRECIVOX_SQL_DIR "/sample-store.sql"));
}

} // namespace precivox::test
