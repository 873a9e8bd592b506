/*
 * Tells whether standard error is the journal by matching JOURNAL_STREAM against standard error's
 * device and inode. When it is, each line of a message gets its syslog priority prefix.
 */
#include "JournalPriorities.h"

#include "IntegerText.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace precivox {

bool namesJournalStream(std::string_view journalStream, dev_t device, ino_t inode) {
    const auto colon = journalStream.find(':');
    if (colon == std::string_view::npos)
        return false;
    // Both parts must be plain digits, so '8:' or ':5' fails on its empty part.
    const auto streamDevice = parseDecimal(journalStream.substr(0, colon), UINT64_MAX);
    const auto streamInode = parseDecimal(journalStream.substr(colon + 1), UINT64_MAX);
    return streamDevice && streamInode && *streamDevice == device && *streamInode == inode;
}

bool standardErrorIsJournal() {
    const char* journalStream = std::getenv("JOURNAL_STREAM");
    struct stat standardError {};
    return journalStream != nullptr && fstat(STDERR_FILENO, &standardError) == 0 &&
           namesJournalStream(journalStream, standardError.st_dev, standardError.st_ino);
}

std::string JournalPriorities::format(LogPriority priority, std::string_view message) const {
    if (!toJournal_)
        return std::string(message);
    const std::string prefix = "<" + std::to_string(static_cast<int>(priority)) + ">";
    std::string lines;
    bool lineStart = true;
    for (char c : message) {
        if (lineStart)
            lines += prefix;
        lines += c;
        // A '\n' makes the next character start a line: 'a\nb' becomes '<3>a\n<3>b', and a
        // trailing newline leaves no dangling prefix.
        lineStart = c == '\n';
    }
    // An empty message still yields the prefix on its own.
    if (message.empty())
        lines = prefix;
    return lines;
}

} // namespace precivox
