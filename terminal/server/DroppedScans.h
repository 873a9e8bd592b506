#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace precivox {

struct DroppedScan {
    int32_t terminal = 0;
    std::string barcode;
    std::chrono::system_clock::time_point at; // when it was dropped
    uint32_t address = 0;                     // the terminal's, network byte order
};

// Scans never priced (a queue full, a terminal gone first): how many since start, and the
// most recent of them until taken, so that the console can show them. Bounded: a flood
// keeps only the last `capacity`. Not locked itself: the server holds its lock.
class DroppedScans {
public:
    explicit DroppedScans(std::size_t capacity = 1000) : capacity_(capacity) {}

    void add(int32_t terminal, uint32_t address, std::string barcode) {
        ++total_;
        if (kept_.size() == capacity_)
            kept_.pop_front();
        kept_.push_back({terminal, std::move(barcode), std::chrono::system_clock::now(), address});
    }
    // Those kept since the last call, oldest first.
    std::vector<DroppedScan> take() {
        std::vector<DroppedScan> taken(std::make_move_iterator(kept_.begin()),
                                       std::make_move_iterator(kept_.end()));
        kept_.clear();
        return taken;
    }
    std::uint64_t total() const { return total_; }

private:
    std::size_t capacity_;
    std::deque<DroppedScan> kept_;
    std::uint64_t total_ = 0;
};

} // namespace precivox
