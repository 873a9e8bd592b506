/*
 * Checks how log text gets priority prefixes when it goes to the journal, and how standard error
 * is recognised as the journal. The second test compares JOURNAL_STREAM with the device and inode
 * of the real standard error, read with fstat in SetUp.
 */
#include "JournalPriorities.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace precivox {
namespace {

TEST(JournalPriorities, PrefixEveryLineOnlyTowardsTheJournal) {
    const JournalPriorities journal(true);
    const JournalPriorities terminal(false);
    // Priorities use the syslog numbers: error 3, warning 4, information 6.
    EXPECT_EQ(journal.format(LogPriority::error, "database gone"), "<3>database gone");
    EXPECT_EQ(journal.format(LogPriority::warning, "terminal 3 left"), "<4>terminal 3 left");
    // Each line gets its own prefix, a trailing newline adds none, and an empty message still gets
    // one.
    EXPECT_EQ(journal.format(LogPriority::information, "scan\nsecond\n"), "<6>scan\n<6>second\n");
    EXPECT_EQ(journal.format(LogPriority::information, ""), "<6>");
    EXPECT_EQ(terminal.format(LogPriority::error, "database gone\nagain"), "database gone\nagain");
}

class StandardErrorStream : public ::testing::Test {
protected:
    void SetUp() override {
        struct stat status {};
        ASSERT_EQ(fstat(STDERR_FILENO, &status), 0);
        device = status.st_dev;
        inode = status.st_ino;
    }
    // Unsetting the variable afterwards keeps it from reaching later tests.
    void TearDown() override { unsetenv("JOURNAL_STREAM"); }

    dev_t device = 0;
    ino_t inode = 0;
};

// Only the exact text device:inode of standard error counts; blanks, one number alone, or any
// mismatch are refused.
TEST_F(StandardErrorStream, IsTheJournalOnlyWhenJournalStreamNamesIt) {
    const std::string self = std::to_string(device) + ":" + std::to_string(inode);
    const struct {
        const char* name;
        std::optional<std::string> journalStream;
        bool journal;
    } cases[] = {
        {"unset", std::nullopt, false},
        {"standard error itself", self, true},
        {"another inode", std::to_string(device) + ":" + std::to_string(inode + 1), false},
        {"another device", std::to_string(device + 1) + ":" + std::to_string(inode), false},
        {"empty", "", false},
        {"no colon", std::to_string(device), false},
        {"blank around", " " + self, false},
        {"text", "journal", false},
    };
    for (const auto& c : cases) {
        if (c.journalStream)
            setenv("JOURNAL_STREAM", c.journalStream->c_str(), 1);
        else
            unsetenv("JOURNAL_STREAM");
        EXPECT_EQ(standardErrorIsJournal(), c.journal) << c.name;
    }
}

} // namespace
} // namespace precivox
