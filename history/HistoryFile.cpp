#include "HistoryFile.h"

#include "HistorySchema.h"
#include "LocalDays.h"
#include "Log.h"

#include <sqlite3.h>
#include <system_error>

namespace precivox {

namespace {

namespace fs = std::filesystem;

// Long enough to outlast a reader's checkpoint; a lock held longer (another program
// writing the file) fails the batch, which is dropped and counted.
constexpr int kBusyMilliseconds = 1000;

void checkPages(SqliteDatabase& database) {
    SqliteStatement check(database, "PRAGMA quick_check(1)");
    const std::string verdict = check.step() ? check.bytes(0) : std::string();
    if (verdict != "ok")
        throw SqliteError(SQLITE_CORRUPT, database.file().string() + ": " + verdict);
}

std::unique_ptr<SqliteDatabase> openChecked(const fs::path& file) {
    auto database = std::make_unique<SqliteDatabase>(file, SqliteDatabase::Access::write);
    database->waitWhenBusy(kBusyMilliseconds);
    // A garbage file fails here, at SQLite's first read of it, as not a database.
    database->execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL");
    checkPages(*database);
    createHistorySchema(*database);
    return database;
}

// The damaged file's new name, followed by its date and, past the first of a day, a count.
fs::path asideName(const fs::path& file, UtcTime now) {
    const std::string stem = file.string() + "." + localDateOf(now).toString();
    fs::path aside = stem;
    for (int count = 1; fs::exists(aside); ++count)
        aside = stem + "." + std::to_string(count);
    return aside;
}

// The write-ahead log goes with the file, under the name SQLite looks for beside it; the
// shared-memory index is made anew from it.
void moveAside(const fs::path& file, const fs::path& aside) {
    fs::rename(file, aside);
    std::error_code ignored;
    if (fs::exists(file.string() + "-wal"))
        fs::rename(file.string() + "-wal", aside.string() + "-wal", ignored);
    fs::remove(file.string() + "-shm", ignored);
}

std::unique_ptr<SqliteDatabase> openUndamaged(const fs::path& file, UtcTime now) {
    try {
        return openChecked(file);
    } catch (const SqliteError& error) {
        if (!error.damaged())
            throw;
        const fs::path aside = asideName(file, now);
        try {
            moveAside(file, aside);
        } catch (const fs::filesystem_error& failure) {
            throw SqliteError(error.code(), std::string(error.what()) +
                                                "; it cannot be moved aside: " + failure.what());
        }
        logError(lcHistory, "history file is damaged (" + std::string(error.what()) +
                                "): moved aside as " + aside.string() + ", a new one begun");
        return openChecked(file);
    }
}

constexpr const char* kInsertScan =
    "INSERT INTO scans (at, terminal, address, barcode, barcode_cut, answer, description, price,"
    " path, wait_ms, service_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";
// A number registers anew without having left when its terminal comes back before its old
// connection is noticed gone: the old one ends there.
constexpr const char* kCloseConnection =
    "UPDATE connections SET left_at = MAX(registered_at, ?2) WHERE number = ?1 AND left_at IS NULL";
constexpr const char* kInsertConnection =
    "INSERT INTO connections (number, address, registered_at) VALUES (?1, ?2, ?3)";
constexpr const char* kHeartbeat = "INSERT OR REPLACE INTO heartbeat (id, at) VALUES (1, ?1)";

std::optional<std::int64_t> milliseconds(std::optional<std::chrono::milliseconds> duration) {
    if (!duration)
        return std::nullopt;
    return duration->count();
}

} // namespace

HistoryFile::HistoryFile(const fs::path& file, UtcTime now)
    : database_(openUndamaged(file, now)), insertScan_(*database_, kInsertScan),
      closeConnection_(*database_, kCloseConnection),
      insertConnection_(*database_, kInsertConnection), heartbeat_(*database_, kHeartbeat) {
    closeOpenConnectionsBeforeRun();
}

void HistoryFile::write(const std::vector<HistoryEvent>& events, UtcTime now) {
    SqliteTransaction transaction(*database_);
    for (const auto& event : events)
        std::visit([this](const auto& each) { writeEvent(each); }, event);
    heartbeat_.bind(1, millisecondsOf(now));
    heartbeat_.run();
    transaction.commit();
}

void HistoryFile::writeEvent(const HistoryScan& scan) {
    auto& insert = insertScan_;
    insert.bind(1, millisecondsOf(scan.at));
    insert.bind(2, scan.terminal ? std::optional<std::int64_t>(*scan.terminal) : std::nullopt);
    insert.bindText(3, scan.address);
    insert.bindBytes(4, scan.barcode);
    insert.bind(5, std::int64_t{scan.barcodeCut});
    insert.bindText(6, answerText(scan.answer));
    insert.bindBytes(7, scan.description);
    insert.bindBytes(8, scan.price);
    if (const auto path = pathText(scan.path))
        insert.bindText(9, *path);
    insert.bind(10, milliseconds(scan.wait));
    insert.bind(11, milliseconds(scan.service));
    insert.run();
}

void HistoryFile::writeEvent(const TerminalRegistered& registered) {
    closeConnection_.bind(1, std::int64_t{registered.number});
    closeConnection_.bind(2, millisecondsOf(registered.at));
    closeConnection_.run();
    insertConnection_.bind(1, std::int64_t{registered.number});
    insertConnection_.bindText(2, registered.address);
    insertConnection_.bind(3, millisecondsOf(registered.at));
    insertConnection_.run();
}

void HistoryFile::writeEvent(const TerminalLeft& left) {
    closeConnection_.bind(1, std::int64_t{left.number});
    closeConnection_.bind(2, millisecondsOf(left.at));
    closeConnection_.run();
}

void HistoryFile::deleteOlderThan(UtcTime cutoff) {
    SqliteTransaction transaction(*database_);
    SqliteStatement scans(*database_, "DELETE FROM scans WHERE at < ?1");
    scans.bind(1, millisecondsOf(cutoff));
    scans.run();
    SqliteStatement connections(*database_, "DELETE FROM connections WHERE left_at < ?1");
    connections.bind(1, millisecondsOf(cutoff));
    connections.run();
    transaction.commit();
}

void HistoryFile::closeOpenConnections(UtcTime at) {
    SqliteStatement close(*database_, "UPDATE connections SET left_at = MAX(registered_at, ?1)"
                                      " WHERE left_at IS NULL");
    close.bind(1, millisecondsOf(at));
    close.run();
}

// Every commit carries the heartbeat, written at least once a minute while idle: the last
// run was alive until then, give or take that minute. The newest row counts too, for rows
// timed ahead of the writer's clock.
void HistoryFile::closeOpenConnectionsBeforeRun() {
    // The aggregate MAX() passes over NULLs; the plain MAX(a, b) would be NULL with one.
    SqliteStatement lastAlive(*database_, "SELECT MAX(at) FROM (SELECT MAX(at) AS at FROM heartbeat"
                                          " UNION ALL SELECT MAX(at) FROM scans"
                                          " UNION ALL SELECT MAX(registered_at) FROM connections)");
    if (!lastAlive.step() || lastAlive.isNull(0))
        return;
    const UtcTime at = timeOf(lastAlive.integer(0));
    lastAlive.reset();
    closeOpenConnections(at);
}

} // namespace precivox
