/*
 * Queues history events from any thread under a mutex and hands them, batch by batch, to a writer
 * thread that alone owns the file. The constructor starts that thread with a WriterLoop. The loop
 * opens the file, then repeats: take swaps out the whole queue, commit writes it in one call,
 * pruneWhenDue deletes old rows and reportDrops logs changes in dropping. The destructor sets
 * stopping_ and joins, so the last batch is committed before finish.
 */
#include "HistoryWriter.h"

#include "HistoryFile.h"
#include "HistorySchema.h"
#include "Log.h"
#include "UtcClock.h"

#include <chrono>
#include <exception>
#include <memory>

namespace precivox {

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

constexpr auto kCommitEvery = 1s;
// While no rows come, the heartbeat alone: how close to a crash the connections then open
// are closed at the next start.
constexpr auto kHeartbeatEvery = 60s;
// After a failed open, commit tries again only once this much steady time has passed, so a missing
// or locked file is not retried on every batch.
constexpr auto kOpenAgainAfter = 10s;
constexpr auto kPruneEvery = 24h;
constexpr auto kPruneAgainAfter = 1h;

} // namespace

// The writer's own thread: what it alone touches.
class WriterLoop {
public:
    WriterLoop(HistoryWriter& writer, int days, const UtcClock& clock)
        : writer_(writer), kept_(std::chrono::days(days)), clock_(clock) {}

    void run() {
        open();
        pruneWhenDue();
        std::vector<HistoryEvent> batch;
        auto nextCommit = Steady::now() + kCommitEvery;
        for (bool stop = false; !stop;) {
            // take may return early when the queue is half full; the next deadline counts from its
            // return, so each commit is followed by up to a second of gathering.
            stop = take(batch, nextCommit);
            nextCommit = Steady::now() + kCommitEvery;
            const bool wrote = commit(batch);
            batch.clear(); // keeps its capacity: the queue's next buffer
            pruneWhenDue();
            reportDrops(wrote);
        }
        finish();
    }

private:
    // Waits for the next commit, or for the queue half full, or for the end; true at the end.
    bool take(std::vector<HistoryEvent>& batch, Steady::time_point until) {
        std::unique_lock lock(writer_.mutex_);
        writer_.wake_.wait_until(lock, until, [&] {
            return writer_.stopping_ || writer_.queue_.size() >= writer_.queueBound_ / 2;
        });
        // The swap gives the queued events to the batch and leaves the queue the batch's cleared
        // vector, so the lock is held only for the swap, never for copying.
        writer_.queue_.swap(batch);
        // Read under the same lock as the swap: when it is true, every event queued before
        // stopping_ was set is already in this batch.
        return writer_.stopping_;
    }

    void open() {
        if (!writer_.file_) {
            failure_ = "no state folder";
            return;
        }
        nextOpen_ = Steady::now() + kOpenAgainAfter;
        try {
            file_ = std::make_unique<HistoryFile>(*writer_.file_, clock_.now());
            logInfo(lcHistory, "history kept in " + writer_.file_->string() + " for " +
                                   std::to_string(kept_.count()) + " days");
            nextPrune_ = clock_.now();
        } catch (const std::exception& error) {
            failure_ = error.what();
        }
    }

    // True when a transaction was committed.
    bool commit(const std::vector<HistoryEvent>& batch) {
        if (!file_ && writer_.file_ && Steady::now() >= nextOpen_)
            open();
        if (!file_) {
            drop(batch.size(), failure_);
            return false;
        }
        const UtcTime now = clock_.now();
        // While rows are dropped, the heartbeat alone tells when writing works again.
        if (batch.empty() && !dropping_ && now - lastHeartbeat_ < kHeartbeatEvery)
            return false;
        try {
            file_->write(batch, now);
        } catch (const std::exception& error) {
            drop(batch.size(), error.what());
            return false;
        }
        writer_.written_.fetch_add(batch.size(), std::memory_order_relaxed);
        lastHeartbeat_ = now;
        return true;
    }

    void drop(std::size_t rows, const std::string& why) {
        if (rows == 0)
            return;
        writer_.dropped_.fetch_add(rows, std::memory_order_relaxed);
        failure_ = why;
    }

    void pruneWhenDue() {
        const UtcTime now = clock_.now();
        if (!file_ || now < nextPrune_)
            return;
        try {
            file_->deleteOlderThan(now - kept_);
            nextPrune_ = now + kPruneEvery;
        } catch (const std::exception& error) {
            logWarning(lcHistory, std::string("history rows older than ") +
                                      std::to_string(kept_.count()) + " days cannot be deleted (" +
                                      error.what() + "); tried again in an hour");
            nextPrune_ = now + kPruneAgainAfter;
        }
    }

    // Once when dropping starts, once when rows are written again with none dropped since.
    void reportDrops(bool wrote) {
        const std::uint64_t dropped = writer_.rowsDropped();
        // Cleared on each pass, so the reason names a full queue only if an overflow happened
        // since the last pass; otherwise it is the last open or write failure.
        const bool overflowed = writer_.overflowed_.exchange(false, std::memory_order_relaxed);
        // Dropping starts when the total passes droppedBefore_, the total at the last recovery. It
        // ends only on a pass that committed with the total unchanged since the previous pass.
        // With droppedBefore_ 5, a pass seeing 8 logs the start; a later committing pass still
        // seeing 8 logs 3 dropped.
        if (!dropping_ && dropped > droppedBefore_) {
            dropping_ = true;
            const std::string why =
                overflowed
                    ? "the queue is full, " + std::to_string(writer_.queueBound_) + " rows waiting"
                    : failure_;
            logWarning(lcHistory, "history rows are being dropped: " + why);
        } else if (dropping_ && wrote && dropped == droppedSeen_) {
            dropping_ = false;
            logInfo(lcHistory, "history rows are written again; " +
                                   std::to_string(dropped - droppedBefore_) + " were dropped");
            droppedBefore_ = dropped;
        }
        droppedSeen_ = dropped;
    }

    void finish() {
        if (file_)
            try {
                file_->closeOpenConnections(clock_.now());
            } catch (const std::exception&) {
                // Closed at the next start, at the last heartbeat.
            }
        if (dropping_)
            logWarning(lcHistory, "history stops while dropping rows; " +
                                      std::to_string(writer_.rowsDropped() - droppedBefore_) +
                                      " were dropped");
    }

    HistoryWriter& writer_;
    const std::chrono::days kept_;
    const UtcClock& clock_;
    std::unique_ptr<HistoryFile> file_;
    std::string failure_;
    Steady::time_point nextOpen_;
    // Both start at the clock's epoch, so the first empty pass after opening writes a heartbeat at
    // once.
    UtcTime nextPrune_, lastHeartbeat_;
    bool dropping_ = false;
    std::uint64_t droppedBefore_ = 0, droppedSeen_ = 0;
};

HistoryWriter::HistoryWriter(std::optional<std::filesystem::path> stateFolder, int days,
                             const UtcClock& clock, std::size_t queueBound)
    : file_(stateFolder ? std::optional(*stateFolder / kHistoryFileName) : std::nullopt),
      queueBound_(queueBound) {
    thread_ = std::thread([this, days, &clock] { WriterLoop(*this, days, clock).run(); });
}

HistoryWriter::~HistoryWriter() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so take's predicate cannot miss it between its check and its wait.
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void HistoryWriter::recordScan(HistoryScan scan) {
    // The flag marks a barcode that was cut, so a stored barcode can be told from one that really
    // had that length.
    if (scan.barcode.size() > HistoryScan::kBarcodeBytesKept) {
        scan.barcode.resize(HistoryScan::kBarcodeBytesKept);
        scan.barcodeCut = true;
    }
    enqueue(std::move(scan));
}

void HistoryWriter::terminalRegistered(std::int32_t number, std::string address, UtcTime at) {
    enqueue(TerminalRegistered{number, std::move(address), at});
}

void HistoryWriter::terminalLeft(std::int32_t number, UtcTime at) {
    enqueue(TerminalLeft{number, at});
}

template <typename Event> void HistoryWriter::enqueue(Event&& event) {
    std::unique_lock lock(mutex_);
    // A full queue drops the newcomer, never a queued event, and sets overflowed_ so the next
    // report names the full queue.
    if (queue_.size() >= queueBound_) {
        lock.unlock();
        dropped_.fetch_add(1, std::memory_order_relaxed);
        overflowed_.store(true, std::memory_order_relaxed);
        return;
    }
    queue_.emplace_back(std::forward<Event>(event));
    // Notifies only on reaching exactly half, once per fill, not on every event after it.
    const bool halfFull = queue_.size() == queueBound_ / 2;
    lock.unlock();
    if (halfFull)
        wake_.notify_one();
}

} // namespace precivox
