#pragma once

#include "Errors.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace precivox {

// SQLite refused a statement or could not open the file.
class SqliteError : public DatabaseError {
public:
    SqliteError(int code, const std::string& message);
    // SQLite's extended result code.
    int code() const { return code_; }
    // The file is not a database, or one whose pages do not hold together.
    bool damaged() const;

private:
    int code_;
};

// One connection to a SQLite file, for one thread at a time. Every statement that fails
// raises SqliteError with SQLite's message and the file's name.
class SqliteDatabase {
public:
    enum class Access {
        write, // made when missing
        read,  // never writes, even by mistake
    };

    SqliteDatabase(const std::filesystem::path& file, Access access);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Statements that return no rows, several separated by ';'.
    void execute(const char* sql);
    // How long a statement waits for another connection's lock before it fails as busy.
    void waitWhenBusy(int milliseconds);
    const std::filesystem::path& file() const { return file_; }

    // The last error of this connection, whose result code was `code`.
    SqliteError error(int code) const;
    [[noreturn]] void fail(int code) const { throw error(code); }
    sqlite3* handle() const { return db_; }

private:
    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
};

// A prepared statement of one connection. Parameters are numbered from 1 and columns from
// 0: SQLite's own convention, and the trap of its C API.
class SqliteStatement {
public:
    SqliteStatement(SqliteDatabase& database, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void bind(int parameter, std::int64_t value);
    void bind(int parameter, std::optional<std::int64_t> value);
    // ASCII text, such as an answer or an address.
    void bindText(int parameter, std::string_view text);
    // Bytes kept as they are: Latin-1 texts, which SQLite's TEXT would take for UTF-8.
    void bindBytes(int parameter, std::string_view bytes);
    void bindNull(int parameter);

    // Runs the statement to its next row: false when there is none left.
    bool step();
    // Runs a statement that returns no rows, then readies it for the next run (as reset()),
    // whether it succeeded or not.
    void run();
    // Ready to run again from the start, its parameters all NULL.
    void reset();

    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    std::optional<std::int64_t> optionalInteger(int column) const;
    // A TEXT or BLOB column's bytes, as stored.
    std::string bytes(int column) const;

private:
    SqliteDatabase& database_;
    sqlite3_stmt* statement_ = nullptr;
};

// BEGIN IMMEDIATE (this connection's write lock taken at once, not at its first write),
// rolled back unless committed.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& database);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void commit();

private:
    SqliteDatabase& database_;
    bool open_ = true;
};

} // namespace precivox
