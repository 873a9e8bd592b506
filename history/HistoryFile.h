#pragma once

#include "HistoryEvent.h"
#include "Sqlite.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace precivox {

// The writer's connection to the history file. Write-ahead log, so that readers on other
// connections run beside it, and every commit synced, so that a power cut loses no more
// than a kill does.
class HistoryFile {
public:
    // Opens the file, made when missing. One that SQLite finds damaged is moved aside, its
    // name followed by the local date, and a new one begun (logged). Connections that the
    // last run left open, stopped without closing them, are closed at the last moment it
    // is known to have run. Raises SqliteError when the file cannot be used.
    HistoryFile(const std::filesystem::path& file, UtcTime now);

    // The events in one transaction, with the heartbeat `now`; all or none are written.
    // Scans as given: the writer has cut their barcodes.
    void write(const std::vector<HistoryEvent>& events, UtcTime now);
    // Deletes the scans, and the connections ended, before `cutoff`.
    void deleteOlderThan(UtcTime cutoff);
    // Ends the connections still open, at `at`: the program stops.
    void closeOpenConnections(UtcTime at);

private:
    void writeEvent(const HistoryScan& scan);
    void writeEvent(const TerminalRegistered& registered);
    void writeEvent(const TerminalLeft& left);
    void closeOpenConnectionsBeforeRun();

    std::unique_ptr<SqliteDatabase> database_;
    SqliteStatement insertScan_, closeConnection_, insertConnection_, heartbeat_;
};

} // namespace precivox
