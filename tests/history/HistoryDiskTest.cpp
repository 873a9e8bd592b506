/*
 * Runs the history writer on a disk that really fills up. `TinyDisk` mounts a small tmpfs on the
 * state folder in a mount namespace of the process's own. The test writes one row, fills the disk,
 * and expects 200 rows counted as dropped and logged. It then frees the space and expects writing
 * to resume, with a log line giving the drop count and 11 rows in the scans table. Counters and
 * log text are polled with `eventually` until they reach the expected values.
 */
#include "HistoryTestSupport.h"
#include "HistoryWriter.h"
#include "LogCapture.h"
#include "TempFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace precivox {
namespace {

namespace fs = std::filesystem;
using test::eventually;
using test::scanAt;
using testing::HasSubstr;

// A tmpfs of a few hundred KiB on a folder, in a mount namespace of this test process's
// own: a disk that fills up for real, and nobody else's mounts touched. Needs root, or a
// user namespace's root (the test scripts run the tests as one or the other).
class TinyDisk {
public:
    TinyDisk(const fs::path& folder, const char* size) : folder_(folder) {
        fs::create_directory(folder);
        if (unshare(CLONE_NEWNS) != 0)
            throw std::runtime_error(reason("a mount namespace of its own (unshare)"));
        // Recursive private propagation keeps the tmpfs mount inside this namespace; otherwise,
        // where the root mount is shared, the mount could be seen outside it.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            throw std::runtime_error(reason("its mounts private"));
        const std::string options = std::string("size=") + size + ",mode=700";
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            throw std::runtime_error(reason("a tmpfs on " + folder.string()));
    }
    // A lazy detach unmounts even while the writer still has files open there.
    ~TinyDisk() { umount2(folder_.c_str(), MNT_DETACH); }
    TinyDisk(const TinyDisk&) = delete;
    TinyDisk& operator=(const TinyDisk&) = delete;

    // Writes a file until the disk is full.
    void fill(const fs::path& file) {
        const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(descriptor, 0) << std::strerror(errno);
        const std::string block(4096, 'f');
        // Writes whole blocks until `write` returns 0 or -1; a full tmpfs must then leave `ENOSPC`
        // in `errno`.
        while (::write(descriptor, block.data(), block.size()) > 0) {
        }
        EXPECT_EQ(errno, ENOSPC);
        ::close(descriptor);
    }

private:
    static std::string reason(const std::string& what) {
        return "the full disk test needs " + what + ": " + std::strerror(errno) +
               "; run it as root, as scripts/test.sh does";
    }

    fs::path folder_;
};

HistoryScan wideScan(UtcTime at) {
    HistoryScan scan = scanAt(at);
    // A 1000-character description makes each row large, so the filled disk has no room for even
    // one.
    scan.description = std::string(1000, 'D');
    return scan;
}

TEST(HistoryDisk, AFullDiskDropsRowsUntilThereIsRoomAgain) {
    TempFolder temporary;
    const fs::path state = temporary.path() / "state";
    TinyDisk disk(state, "512k");
    test::ManualUtcClock clock(test::testNoon());
    test::LogCapture log;

    HistoryWriter writer(state, 90, clock);
    writer.recordScan(wideScan(clock.now()));
    // One row is written while there is room, so the final count is 1 plus the 10 written after
    // the space is freed.
    ASSERT_TRUE(eventually([&] { return writer.rowsWritten() == 1; }));

    disk.fill(state / "filler");
    for (int i = 0; i < 200; ++i)
        writer.recordScan(wideScan(clock.now()));
    ASSERT_TRUE(eventually([&] { return writer.rowsDropped() == 200; }));
    EXPECT_THAT(log.text(), HasSubstr("history rows are being dropped: "));
    EXPECT_THAT(log.text(), HasSubstr("disk is full"));

    fs::remove(state / "filler");
    for (int i = 0; i < 10; ++i)
        writer.recordScan(wideScan(clock.now()));
    // 1 + 10 = 11; none of the 200 dropped rows reach the file, which the row count below
    // confirms.
    ASSERT_TRUE(eventually([&] { return writer.rowsWritten() == 11; }));
    EXPECT_TRUE(eventually([&] {
        return log.text().find("history rows are written again; 200 were dropped\n") !=
               std::string::npos;
    })) << log.text();
    EXPECT_EQ(test::countOf(writer.file().value(), "SELECT COUNT(*) FROM scans"), 11);
    EXPECT_EQ(writer.rowsDropped(), 200u);
}

} // namespace
} // namespace precivox
