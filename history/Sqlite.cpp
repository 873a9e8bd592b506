#include "Sqlite.h"

#include <sqlite3.h>

namespace precivox {

namespace {

std::string messageOf(sqlite3* db, int code, const std::filesystem::path& file) {
    const char* text = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    return file.string() + ": " + (text ? text : sqlite3_errstr(code));
}

// A pointer SQLite takes for bytes even when there are none: a null one would bind NULL.
const char* bytesOf(std::string_view text) {
    return text.data() ? text.data() : "";
}

} // namespace

SqliteError::SqliteError(int code, const std::string& message)
    : DatabaseError(message), code_(code) {}

bool SqliteError::damaged() const {
    const int primary = code_ & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

SqliteDatabase::SqliteDatabase(const std::filesystem::path& file, Access access) : file_(file) {
    const int flags =
        access == Access::write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    // Each connection stays on one thread at a time, so SQLite's own locking is not needed.
    const int code = sqlite3_open_v2(file.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        // SQLite hands back a connection even when opening fails; it must still be closed.
        const std::string message = messageOf(db_, code, file_);
        sqlite3_close(db_);
        throw SqliteError(code, message);
    }
    sqlite3_extended_result_codes(db_, 1);
}

SqliteDatabase::~SqliteDatabase() {
    // Statements and transactions are owners of their own and end before the connection.
    sqlite3_close(db_);
}

void SqliteDatabase::execute(const char* sql) {
    const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        fail(code);
}

void SqliteDatabase::waitWhenBusy(int milliseconds) {
    sqlite3_busy_timeout(db_, milliseconds);
}

SqliteError SqliteDatabase::error(int code) const {
    // The connection's own code is the extended one; a step's return may be the primary.
    const int extended = sqlite3_extended_errcode(db_);
    return SqliteError((extended & 0xFF) == (code & 0xFF) ? extended : code,
                       messageOf(db_, code, file_));
}

SqliteStatement::SqliteStatement(SqliteDatabase& database, std::string_view sql)
    : database_(database) {
    const int code = sqlite3_prepare_v3(database.handle(), sql.data(), static_cast<int>(sql.size()),
                                        SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
    if (code != SQLITE_OK)
        database.fail(code);
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(statement_);
}

void SqliteStatement::bind(int parameter, std::int64_t value) {
    const int code = sqlite3_bind_int64(statement_, parameter, value);
    if (code != SQLITE_OK)
        database_.fail(code);
}

void SqliteStatement::bind(int parameter, std::optional<std::int64_t> value) {
    if (value)
        bind(parameter, *value);
    else
        bindNull(parameter);
}

void SqliteStatement::bindText(int parameter, std::string_view text) {
    // SQLITE_TRANSIENT: SQLite copies the text, which may be gone before the statement runs.
    const int code = sqlite3_bind_text(statement_, parameter, bytesOf(text),
                                       static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (code != SQLITE_OK)
        database_.fail(code);
}

void SqliteStatement::bindBytes(int parameter, std::string_view bytes) {
    const int code = sqlite3_bind_blob(statement_, parameter, bytesOf(bytes),
                                       static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    if (code != SQLITE_OK)
        database_.fail(code);
}

void SqliteStatement::bindNull(int parameter) {
    const int code = sqlite3_bind_null(statement_, parameter);
    if (code != SQLITE_OK)
        database_.fail(code);
}

bool SqliteStatement::step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    database_.fail(code);
}

void SqliteStatement::run() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_DONE || code == SQLITE_ROW) {
        reset();
        return;
    }
    const SqliteError error = database_.error(code);
    reset();
    throw error;
}

void SqliteStatement::reset() {
    // reset() repeats the last step's error, which step() has raised already.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t SqliteStatement::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::optional<std::int64_t> SqliteStatement::optionalInteger(int column) const {
    if (isNull(column))
        return std::nullopt;
    return integer(column);
}

std::string SqliteStatement::bytes(int column) const {
    // The pointer first, then the size: asking the size first may convert the value and
    // move it. An empty value gives a null pointer.
    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    return data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

SqliteTransaction::SqliteTransaction(SqliteDatabase& database) : database_(database) {
    database_.execute("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
    if (!open_)
        return;
    // SQLite may have rolled back by itself (a full disk, an I/O error); then this fails
    // harmlessly.
    sqlite3_exec(database_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit() {
    database_.execute("COMMIT");
    open_ = false;
}

} // namespace precivox
