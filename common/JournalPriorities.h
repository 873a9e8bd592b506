#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace precivox {

// Syslog priorities of the lines the program logs.
enum class LogPriority { error = 3, warning = 4, information = 6 };

// Whether JOURNAL_STREAM's value ("DEVICE:INODE", as systemd sets it for a service whose
// output goes to the journal) names the file with this device and inode.
bool namesJournalStream(std::string_view journalStream, dev_t device, ino_t inode);

// Whether standard error is the stream systemd connected to the journal. A program started
// from such a service inherits the variable with other output: only the match counts.
bool standardErrorIsJournal();

// Lines for standard error. Towards the journal each line starts with its priority ("<3>"),
// as daemon(7) describes, so that the journal files it under that priority; otherwise the
// lines stay as they are.
class JournalPriorities {
public:
    explicit JournalPriorities(bool toJournal) : toJournal_(toJournal) {}

    // Every line of `message` gets the prefix: a line without one would be filed as
    // information.
    std::string format(LogPriority priority, std::string_view message) const;

private:
    bool toJournal_;
};

} // namespace precivox
