/*
 * Runs HistoryWriter against a temporary state folder and a manual clock, and checks what reaches
 * the SQLite file through a separate read connection. Rows appear within seconds in WAL mode, and
 * a locked file makes rows drop without blocking the caller. A missing state folder drops every
 * row. Connections left open are closed at stop, or at the last heartbeat after a crash. Old rows
 * are deleted at start and daily, and a damaged file is moved aside. The writer works on its own
 * thread, so checks poll with eventually instead of reading once.
 */
#include "History.h"
#include "HistoryTestSupport.h"
#include "LocalDays.h"
#include "LogCapture.h"
#include "StateFolder.h"
#include "TempFolder.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>

namespace precivox {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::countOf;
using test::eventually;
using test::scanAt;
using testing::HasSubstr;

class HistoryWriterTest : public testing::Test {
protected:
    fs::path file() const { return state_.path() / kHistoryFileName; }
    // count returns the first column of the first row, so it also reads single values such as a
    // left_at. It returns -1 while the file or table is missing.
    std::int64_t count(const char* sql) const { return countOf(file(), sql); }

    TempFolder state_;
    test::ManualUtcClock clock_{test::testNoon()};
};

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    // Searching again one byte past each match counts overlapping matches: "aa" is found twice in
    // "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

TEST_F(HistoryWriterTest, RowsAreReadableByAnotherConnectionWithinAboutASecond) {
    test::LogCapture log;
    HistoryWriter writer(state_.path(), 90, clock_);
    writer.recordScan(scanAt(clock_.now()));
    EXPECT_TRUE(eventually([&] { return count("SELECT COUNT(*) FROM scans") == 1; }));

    // A burst goes out in the transactions of a second or two, all of it.
    for (int i = 0; i < 2000; ++i)
        writer.recordScan(scanAt(clock_.now() + std::chrono::milliseconds(i)));
    EXPECT_TRUE(eventually([&] { return count("SELECT COUNT(*) FROM scans") == 2001; }));
    EXPECT_EQ(writer.rowsWritten(), 2001u);
    EXPECT_EQ(writer.rowsDropped(), 0u);
    EXPECT_EQ(log.text(), "history kept in " + file().string() + " for 90 days\n");
    SqliteDatabase reader(file(), SqliteDatabase::Access::read);
    SqliteStatement mode(reader, "PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.bytes(0), "wal");
}

TEST_F(HistoryWriterTest, NothingBlocksTheCallerWhileTheFileIsLocked) {
    test::LogCapture log;
    constexpr std::size_t kBound = 100;
    constexpr int kRows = 3000;
    HistoryWriter writer(state_.path(), 90, clock_, kBound);
    writer.recordScan(scanAt(clock_.now()));
    ASSERT_TRUE(eventually([&] { return writer.rowsWritten() == 1; }));

    {
        // Another program writing the file: the writer waits for its lock, then gives up.
        SqliteDatabase other(file(), SqliteDatabase::Access::write);
        // BEGIN IMMEDIATE takes the write lock and holds it until ROLLBACK, and all 3000 calls
        // below must return while it is held.
        other.execute("BEGIN IMMEDIATE");
        for (int i = 0; i < kRows; ++i)
            writer.recordScan(scanAt(clock_.now()));
        // The queue waits, and a batch or two that the writer took: the rest is dropped.
        EXPECT_GE(writer.rowsDropped(), kRows - 3 * kBound);
        other.execute("ROLLBACK");
    }
    writer.recordScan(scanAt(clock_.now()));
    ASSERT_TRUE(eventually([&] {
        return writer.rowsWritten() + writer.rowsDropped() == kRows + 2 &&
               log.text().find("written again") != std::string::npos;
    })) << writer.rowsWritten()
        << " " << writer.rowsDropped() << " " << log.text();
    // Dropped rows never reach the file, so its count equals rowsWritten. With the extra scan
    // after the lock, written plus dropped is 3002.
    EXPECT_EQ(count("SELECT COUNT(*) FROM scans"), static_cast<std::int64_t>(writer.rowsWritten()));
    EXPECT_EQ(occurrences(log.text(), "history rows are being dropped: "), 1u) << log.text();
    EXPECT_THAT(log.text(), HasSubstr("history rows are written again; " +
                                      std::to_string(writer.rowsDropped()) + " were dropped\n"));
}

TEST_F(HistoryWriterTest, WithoutAStateFolderEveryRowIsDroppedAndSaidOnce) {
    test::LogCapture log;
    {
        HistoryWriter writer(std::nullopt, 90, clock_);
        for (int i = 0; i < 3; ++i)
            writer.recordScan(scanAt(clock_.now()));
        writer.terminalRegistered(7, "127.0.0.8", clock_.now());
        // Three scans and one terminal registration are four rows, all dropped.
        EXPECT_TRUE(eventually([&] { return writer.rowsDropped() == 4; }));
        EXPECT_EQ(writer.rowsWritten(), 0u);
    }
    // The closing line comes from the writer's destruction at the end of the block, which is why
    // the log is read only after it.
    EXPECT_EQ(log.text(), "history rows are being dropped: no state folder\n"
                          "history stops while dropping rows; 4 were dropped\n");
}

TEST_F(HistoryWriterTest, NoDaysKeptMakesNoFileNorStateFolder) {
    StateFolder folder({(state_.path() / "state").string(), std::nullopt, "/nonexistent"});
    // Zero days returns no history and leaves the state folder uncreated; 30 days creates it with
    // the file inside.
    EXPECT_EQ(History::start({0}, folder, clock_), nullptr);
    EXPECT_FALSE(fs::exists(folder.path()));

    const auto history = History::start({30}, folder, clock_);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->writer().file(), folder.path() / kHistoryFileName);
    EXPECT_TRUE(eventually([&] { return fs::exists(folder.path() / kHistoryFileName); }));
}

TEST_F(HistoryWriterTest, ConnectionsAreClosedAtStopAndThoseOfACrashAtItsLastHeartbeat) {
    const UtcTime start = clock_.now();
    {
        HistoryWriter writer(state_.path(), 90, clock_);
        writer.terminalRegistered(1, "127.0.0.2", start - 1h);
        writer.terminalRegistered(2, "127.0.0.3", start - 30min);
        writer.terminalLeft(2, start - 10min);
        ASSERT_TRUE(eventually([&] { return writer.rowsWritten() == 3; }));
        // The clock is moved before the writer is destroyed, so the stop closes terminal 1's
        // connection at start + 5min.
        clock_.set(start + 5min);
    }
    // Stopped: terminal 1's connection ends then.
    EXPECT_EQ(count("SELECT left_at FROM connections WHERE number = 1"),
              millisecondsOf(start + 5min));
    EXPECT_EQ(count("SELECT left_at FROM connections WHERE number = 2"),
              millisecondsOf(start - 10min));

    // A crash instead: terminal 1 still open, the last heartbeat 7 minutes in.
    {
        SqliteDatabase crashed(file(), SqliteDatabase::Access::write);
        // Reopening terminal 1 and moving the heartbeat on by 120000 ms, from start + 5min to
        // start + 7min, leaves the file as a process that died with the connection open would.
        crashed.execute("UPDATE connections SET left_at = NULL WHERE number = 1;"
                        "UPDATE heartbeat SET at = at + 120000");
    }
    clock_.set(start + 3h);
    // Three hours later, the restart closes the open connection at the heartbeat's time, not at
    // its own start.
    HistoryWriter restarted(state_.path(), 90, clock_);
    EXPECT_TRUE(eventually([&] {
        return count("SELECT left_at FROM connections WHERE number = 1") ==
               millisecondsOf(start + 7min);
    }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM connections WHERE left_at IS NULL"), 0);
}

TEST_F(HistoryWriterTest, RowsOlderThanTheDaysKeptAreDeletedAtStartAndEveryDay) {
    const UtcTime start = clock_.now();
    {
        HistoryWriter writer(state_.path(), 90, clock_);
        for (auto age : {240h, 72h, 1h})
            writer.recordScan(scanAt(start - age));
        writer.terminalRegistered(1, "127.0.0.2", start - 80h);
        writer.terminalLeft(1, start - 73h);
        writer.terminalRegistered(2, "127.0.0.3", start - 73h);
        writer.terminalLeft(2, start - 1h);
        ASSERT_TRUE(eventually([&] { return writer.rowsWritten() == 7; }));
    }
    // Restarting with 2 days kept deletes at once. Of scans 240, 72 and 1 hours old only the last
    // stays. Of connections that ended 73 and 1 hours ago only terminal 2's stays, though it began
    // 73 hours ago.
    HistoryWriter writer(state_.path(), 2, clock_);
    EXPECT_TRUE(eventually([&] { return count("SELECT COUNT(*) FROM scans") == 1; }));
    EXPECT_EQ(count("SELECT at FROM scans"), millisecondsOf(start - 1h));
    EXPECT_EQ(count("SELECT number FROM connections"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM connections"), 1);

    // 23 hours on no deletion is due yet; two days on, the day's deletion takes what aged.
    clock_.set(start + 23h);
    writer.recordScan(scanAt(start + 23h));
    EXPECT_TRUE(eventually([&] { return count("SELECT COUNT(*) FROM scans") == 2; }));
    // No row is written here, so the daily deletion runs from the clock alone. At +48h the scan
    // from -1h is 49 hours old and goes, as does terminal 2's connection, which ended at -1h.
    clock_.set(start + 48h);
    EXPECT_TRUE(eventually([&] { return count("SELECT COUNT(*) FROM scans") == 1; }));
    EXPECT_EQ(count("SELECT at FROM scans"), millisecondsOf(start + 23h));
    EXPECT_EQ(count("SELECT COUNT(*) FROM connections"), 0);
}

// A file whose first page is garbage, and one whose later pages are.
class DamagedFileTest : public HistoryWriterTest, public testing::WithParamInterface<bool> {
protected:
    void damage() {
        const bool header = GetParam();
        if (header) {
            writeFile(file(), std::string(8192, 'x'));
            return;
        }
        {
            HistoryWriter writer(state_.path(), 90, clock_);
            for (int i = 0; i < 500; ++i)
                writer.recordScan(scanAt(clock_.now(), i, std::string(60, char('0' + i % 10))));
            ASSERT_TRUE(eventually([&] { return writer.rowsWritten() == 500; }));
        }
        // Opened for reading and writing so the file keeps its length and only the 8192 bytes from
        // offset 8192 are replaced.
        std::fstream bytes(file(), std::ios::in | std::ios::out | std::ios::binary);
        bytes.seekp(2 * 4096);
        const std::string garbage(2 * 4096, '\xFF');
        bytes.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }

    static std::string contentOf(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_P(DamagedFileTest, IsMovedAsideAndANewOneBegun) {
    damage();
    const std::string damaged = contentOf(file());
    // The damaged file is expected under its own name with the local date of now appended.
    const fs::path aside = file().string() + "." + localDateOf(clock_.now()).toString();
    test::LogCapture log;

    HistoryWriter writer(state_.path(), 90, clock_);
    ASSERT_TRUE(eventually([&] { return fs::exists(aside); }));
    writer.recordScan(scanAt(clock_.now()));
    EXPECT_TRUE(eventually([&] { return count("SELECT COUNT(*) FROM scans") == 1; }));
    EXPECT_TRUE(contentOf(aside) == damaged) << "the file moved aside is not the damaged one";
    EXPECT_THAT(log.text(), HasSubstr("history file is damaged (" + file().string() + ": "));
    EXPECT_THAT(log.text(),
                HasSubstr("): moved aside as " + aside.string() + ", a new one begun\n"));
}

INSTANTIATE_TEST_SUITE_P(History, DamagedFileTest, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Garbage" : "DamagedPages"; });

} // namespace
} // namespace precivox
