#include "Connection.h"

#include "Errors.h"
#include "Log.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>
#include <optional>
#include <poll.h>
#include <string_view>

namespace precivox {

struct Connection::Handle {
    MYSQL* mysql;

    explicit Handle(MYSQL* opened) : mysql(opened) {}
    ~Handle() { mysql_close(mysql); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

namespace {

constexpr unsigned kTimeoutSeconds = 5;

// The authentication plugins that never send the password in clear: MariaDB's own two and
// MySQL 8's. Without a list the client library hands the password to whatever answers at
// the database's address and asks for mysql_clear_password or dialog.
constexpr const char* kAllowedAuthPlugins =
    "mysql_native_password,client_ed25519,caching_sha2_password,sha256_password";
constexpr const char* kAllowedAuthPluginsText =
    "mysql_native_password, client_ed25519, caching_sha2_password and sha256_password";

struct ResultFree {
    void operator()(MYSQL_RES* result) const { mysql_free_result(result); }
};
using ResultHandle = std::unique_ptr<MYSQL_RES, ResultFree>;

bool connectionLost(unsigned error) {
    switch (error) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case ER_CONNECTION_KILLED:
    case ER_SERVER_SHUTDOWN:
        return true;
    default:
        return false;
    }
}

ColumnKind columnKind(enum_field_types type) {
    switch (type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
        return ColumnKind::integer;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
        return ColumnKind::real;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return ColumnKind::decimal;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return ColumnKind::dateTime;
    default:
        return ColumnKind::text;
    }
}

std::vector<Column> columnsOf(MYSQL_RES* result) {
    const unsigned count = mysql_num_fields(result);
    const MYSQL_FIELD* fields = mysql_fetch_fields(result);
    std::vector<Column> columns;
    columns.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        columns.push_back(
            {std::string(fields[i].name, fields[i].name_length), columnKind(fields[i].type)});
    return columns;
}

ResultSet readResult(MYSQL_RES* result) {
    ResultSet rows(columnsOf(result));
    // Sizing the values first would take a second pass over the rows, which costs more
    // than the copies of a doubling arena.
    rows.reserveRows(mysql_num_rows(result));
    const unsigned count = mysql_num_fields(result);
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        // Lengths, not terminators: a text may hold NUL bytes.
        const unsigned long* lengths = mysql_fetch_lengths(result);
        for (unsigned i = 0; i < count; ++i) {
            if (row[i])
                rows.appendValue(std::string_view(row[i], lengths[i]));
            else
                rows.appendNull();
        }
    }
    return rows;
}

// Between statements nothing arrives unasked, so a readable socket means the server has
// closed its end (restarted, killed the connection, timed it out) while it sat idle.
// Sending on it would only fail: such a connection counts as closed before it is used.
bool closedWhileIdle(MYSQL* mysql) {
    pollfd socket{static_cast<int>(mysql_get_socket(mysql)), POLLIN, 0};
    return poll(&socket, 1, 0) != 0;
}

const char* orNull(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

bool isPluginName(std::string_view name) {
    return !name.empty() && name.size() <= 64 &&
           name.find_first_not_of(
               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") ==
               std::string_view::npos;
}

// The client library's refusal reads "Authentication plugin '%s' couldn't be found in
// restricted_auth plugin list.", with the plugin of the server's greeting. When the refused
// plugin came in a later switch, that greeting is no longer in its buffer and the text is
// some of the bytes sent meanwhile: a name the list would have let through (the library
// looks names up as substrings of it), or no plugin name at all, is not the one refused.
std::optional<std::string> refusedPlugin(std::string_view message) {
    const std::string_view lead = "plugin '", tail = "' couldn't be found";
    const auto start = message.find(lead);
    const auto end = message.rfind(tail);
    if (start == std::string_view::npos || end == std::string_view::npos ||
        end < start + lead.size())
        return std::nullopt;
    const std::string_view name = message.substr(start + lead.size(), end - start - lead.size());
    if (!isPluginName(name) ||
        std::string_view(kAllowedAuthPlugins).find(name) != std::string_view::npos)
        return std::nullopt;
    return std::string(name);
}

bool accessDenied(unsigned error) {
    return error == ER_ACCESS_DENIED_ERROR || error == ER_ACCESS_DENIED_NO_PASSWORD_ERROR;
}

std::string refusedLoginText(const ConnectionParameters& p, std::string_view message) {
    const auto plugin = refusedPlugin(message);
    return "Database login to " + p.host + ":" + std::to_string(p.port) + " refused: the server " +
           (plugin ? "asked for the authentication plugin " + *plugin
                   : std::string("switched to an authentication plugin that the client library "
                                 "does not name")) +
           ", which may send the password in clear; only " + kAllowedAuthPluginsText + " are used";
}

} // namespace

Connection::Connection() = default;

Connection::Connection(ConnectionParameters parameters) : parameters_(std::move(parameters)) {}

Connection::~Connection() = default;

void Connection::open() {
    if (handle_ && closedWhileIdle(handle_->mysql))
        close();
    if (handle_)
        return;
    MYSQL* mysql = mysql_init(nullptr);
    if (!mysql)
        throw DatabaseError("Out of memory");
    auto handle = std::make_unique<Handle>(mysql);
    unsigned timeout = kTimeoutSeconds;
    unsigned localFiles = 0;
    mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_options(mysql, MYSQL_OPT_READ_TIMEOUT, &timeout);
    mysql_options(mysql, MYSQL_OPT_WRITE_TIMEOUT, &timeout);
    mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "latin1");
    // Nothing here reads client files; a server must not be able to ask for them.
    mysql_options(mysql, MYSQL_OPT_LOCAL_INFILE, &localFiles);
    if (mysql_optionsv(mysql, MARIADB_OPT_RESTRICTED_AUTH, kAllowedAuthPlugins) != 0)
        throw DatabaseError("The client library cannot restrict the authentication plugins");
    const ConnectionParameters& p = parameters_;
    if (!mysql_real_connect(mysql, orNull(p.host), p.user.c_str(), p.password.c_str(),
                            orNull(p.database), p.port, nullptr, 0)) {
        if (mysql_errno(mysql) == CR_PLUGIN_NOT_ALLOWED)
            refuseLogin(refusedLoginText(p, mysql_error(mysql)));
        if (accessDenied(mysql_errno(mysql)) && !p.passwordNote.empty())
            throw DatabaseError(p.passwordNote + ": " + mysql_error(mysql));
        throw DatabaseError(mysql_error(mysql));
    }
    if (mysql_autocommit(mysql, 1) != 0)
        throw DatabaseError(mysql_error(mysql));
    refusalLogged_.clear();
    handle_ = std::move(handle);
}

void Connection::refuseLogin(const std::string& text) {
    if (text != refusalLogged_)
        logError(lcDatabase, text);
    refusalLogged_ = text;
    throw DatabaseError(text);
}

void Connection::close() {
    handle_.reset();
}

bool Connection::connected() const {
    return handle_ != nullptr;
}

void Connection::openForStatement() {
    try {
        open();
    } catch (const DatabaseError&) {
        ++failedStatements_;
        throw;
    }
}

BackslashEscapes Connection::backslashEscapes() {
    openForStatement();
    unsigned status = 0;
    mariadb_get_infov(handle_->mysql, MARIADB_CONNECTION_SERVER_STATUS, &status);
    return status & SERVER_STATUS_NO_BACKSLASH_ESCAPES ? BackslashEscapes::off
                                                       : BackslashEscapes::on;
}

std::string Connection::escape(std::string_view text) {
    if (backslashEscapes() == BackslashEscapes::off) {
        // The connector would double single quotes only, and our literals are in double
        // quotes; a backslash is an ordinary character in this mode.
        std::string escaped;
        for (char c : text) {
            if (c == '"')
                escaped += '"';
            escaped += c;
        }
        return escaped;
    }
    std::string escaped(text.size() * 2 + 1, '\0');
    escaped.resize(
        mysql_real_escape_string(handle_->mysql, escaped.data(), text.data(), text.size()));
    return escaped;
}

ResultSet Connection::execute(std::string_view sql) {
    try {
        return run(sql);
    } catch (const DatabaseError&) {
        ++failedStatements_;
        throw;
    }
}

ResultSet Connection::run(std::string_view sql) {
    open();
    MYSQL* mysql = handle_->mysql;
    auto failure = [&] {
        DatabaseError error(mysql_error(mysql));
        if (connectionLost(mysql_errno(mysql)))
            close();
        return error;
    };
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0)
        throw failure();
    ResultHandle result(mysql_store_result(mysql));
    if (!result) {
        if (mysql_field_count(mysql) != 0)
            throw failure();
        return {};
    }
    return readResult(result.get());
}

} // namespace precivox
