#pragma once

#include "HistoryEvent.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace precivox {

class UtcClock;
class WriterLoop;

// Writes the history: any thread hands over scans and connections, at the cost of a short
// lock and never of a wait for the disk; a thread of the writer's own commits them in one
// transaction at least once a second (sooner when half the queue is taken), so that a
// killed program loses at most that second. Rows that cannot be written (the queue full,
// the disk full, the file damaged or locked, no state folder) are dropped and counted; the
// log says so once when dropping starts and once when it ends, with how many. Old rows
// are deleted at start and every day after.
class HistoryWriter {
public:
    static constexpr std::size_t kQueueBound = 10000;

    // `stateFolder`: nothing when it cannot be used, and every row is dropped. `days`: how
    // many days are kept, at least 1.
    HistoryWriter(std::optional<std::filesystem::path> stateFolder, int days, const UtcClock& clock,
                  std::size_t queueBound = kQueueBound);
    // Writes what is queued, ends the connections still open, and stops.
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    // The barcode is cut to its first HistoryScan::kBarcodeBytesKept bytes here.
    void recordScan(HistoryScan scan);
    void terminalRegistered(std::int32_t number, std::string address, UtcTime at);
    void terminalLeft(std::int32_t number, UtcTime at);

    // Each scan, connection start and connection end handed over is a row. From any thread.
    std::uint64_t rowsWritten() const { return written_.load(std::memory_order_relaxed); }
    std::uint64_t rowsDropped() const { return dropped_.load(std::memory_order_relaxed); }

    // The history file, nothing without a state folder.
    const std::optional<std::filesystem::path>& file() const { return file_; }

private:
    friend class WriterLoop;
    template <typename Event> void enqueue(Event&& event);

    const std::optional<std::filesystem::path> file_;
    const std::size_t queueBound_;
    std::atomic<std::uint64_t> written_{0}, dropped_{0};
    std::atomic<bool> overflowed_{false};

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::vector<HistoryEvent> queue_;

    std::thread thread_;
};

} // namespace precivox
