#include "UnknownBarcodes.h"

#include <algorithm>

namespace precivox {

UnknownBarcodes::UnknownBarcodes(std::size_t capacity, std::size_t terminalsKept)
    : capacity_(capacity), terminalsKept_(terminalsKept) {}

void UnknownBarcodes::notFound(const std::string& barcode, int32_t terminal,
                               WallClock::time_point at) {
    auto found = byBarcode_.find(barcode);
    if (found == byBarcode_.end()) {
        if (entries_.size() == capacity_) {
            byBarcode_.erase(entries_.back().barcode);
            entries_.pop_back();
        }
        entries_.push_front(Entry{barcode, 0, {}, at, at});
        found = byBarcode_.emplace(barcode, entries_.begin()).first;
    } else {
        entries_.splice(entries_.begin(), entries_, found->second);
    }
    Entry& entry = *found->second;
    ++entry.count;
    entry.lastSeen = at;
    std::erase(entry.terminals, terminal);
    entry.terminals.push_back(terminal);
    if (entry.terminals.size() > terminalsKept_)
        entry.terminals.erase(entry.terminals.begin());
}

std::vector<UnknownBarcodes::Entry> UnknownBarcodes::mostScanned() const {
    std::vector<Entry> sorted(entries_.begin(), entries_.end());
    // Already most recent first: a stable sort keeps that order among equal counts.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Entry& a, const Entry& b) { return a.count > b.count; });
    return sorted;
}

} // namespace precivox
