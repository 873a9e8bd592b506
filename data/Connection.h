#pragma once

#include "ResultSet.h"
#include "SqlParameters.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace precivox {

struct ConnectionParameters {
    std::string host;
    std::string database;
    std::string user = "root";
    std::string password;
    unsigned port = 3306;
    // Why the password is not the one the settings meant (none read, or one that did not
    // unscramble); empty when it is. Leads the error of every login the server refuses, so
    // that the reader is sent to the settings file rather than to the server's accounts.
    std::string passwordNote;
};

// One connection to the database server. Texts travel as Latin-1 bytes both ways;
// every statement commits by itself. A lost connection (the server went away, the
// connection was killed) counts as closed, and the next statement opens it again: one
// lost while idle is noticed before a statement is sent on it, one lost during a
// statement fails that statement. Connecting, each read and each write give up after
// 5 seconds, so a server that hangs fails the statement instead of freezing the caller.
// Only authentication plugins that never send the password in clear are used: a server
// that asks for another is refused before the password leaves, and logged once (until a
// login succeeds).
class Connection {
public:
    Connection();
    explicit Connection(ConnectionParameters parameters);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Changes take effect at the next open.
    ConnectionParameters& parameters() { return parameters_; }
    const ConnectionParameters& parameters() const { return parameters_; }

    // Does nothing when open. Raises DatabaseError with the client's message. Not a
    // statement: a failure here is not counted.
    void open();
    void close();
    bool connected() const;

    // The text made safe to stand between double quotes as a string literal. How a
    // quote is escaped depends on the server's mode, so this opens the connection
    // first: when the server cannot be reached it raises what the statement would.
    std::string escape(std::string_view text);
    // How the server reads a backslash in a literal; opens the connection as escape does.
    BackslashEscapes backslashEscapes();

    // Runs one statement, opening the connection first when closed, and returns its
    // whole result (no columns for a statement that returns none). Raises DatabaseError
    // with the server's or the client's message.
    ResultSet execute(std::string_view sql);
    // Statements that raised since the connection was made, for the service's figures:
    // those whose escape() or backslashEscapes() could not open the connection included.
    std::uint64_t failedStatements() const { return failedStatements_; }

private:
    struct Handle;

    ResultSet run(std::string_view sql);
    // open() for a statement: its failure is the statement's, and counted.
    void openForStatement();
    // Raises DatabaseError with the text, which is logged unless it was the last one logged.
    [[noreturn]] void refuseLogin(const std::string& text);

    ConnectionParameters parameters_;
    std::unique_ptr<Handle> handle_;
    std::uint64_t failedStatements_ = 0;
    // The last refused login logged: a probe connecting every second says it once.
    std::string refusalLogged_;
};

} // namespace precivox
