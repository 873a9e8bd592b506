/*
 * Counts NOTFOUND barcodes in three linked structures over the same Kept nodes: byBarcode_ owns
 * them, recency_ orders them by last sighting for eviction, and ranking_ keeps them sorted for
 * paging. notFound must take a node out of ranking_ before changing its count or sighting and put
 * it back after, since the set's order depends on both.
 */
#include "UnknownBarcodes.h"

#include <algorithm>
#include <iterator>

namespace precivox {

UnknownBarcodes::UnknownBarcodes(std::size_t capacity, std::size_t terminalsKept)
    : capacity_(capacity), terminalsKept_(terminalsKept) {}

void UnknownBarcodes::notFound(std::string_view barcode, std::optional<int32_t> terminal,
                               WallClock::time_point at) {
    // Barcodes longer than kBytesKept bytes are counted under their first kBytesKept bytes.
    Kept& kept = keep(std::string(barcode.substr(0, kBytesKept)), at);
    // Its place in the ranking follows what changes now.
    ranking_.erase(&kept);
    Entry& entry = kept.entry;
    ++entry.count;
    // Once any counted sighting was longer, the entry stays marked as cut.
    entry.cut = entry.cut || barcode.size() > kBytesKept;
    entry.lastSeen = at;
    if (terminal) {
        // A repeated terminal moves to the end; past terminalsKept_ the oldest at the front goes.
        std::erase(entry.terminals, *terminal);
        entry.terminals.push_back(*terminal);
        if (entry.terminals.size() > terminalsKept_)
            entry.terminals.erase(entry.terminals.begin());
    }
    // Breaks ties in ranking: of two barcodes both scanned 3 times, the one last seen as sighting
    // 7 comes before the one seen as sighting 5.
    kept.sighting = ++sightings_;
    // Moves its node to the front without invalidating the stored iterator.
    recency_.splice(recency_.begin(), recency_, kept.recency);
    ranking_.insert(&kept);
}

UnknownBarcodes::Kept& UnknownBarcodes::keep(const std::string& barcode, WallClock::time_point at) {
    if (const auto found = byBarcode_.find(barcode); found != byBarcode_.end())
        return found->second;
    // Room is made before adding; the barcode being added cannot be the one evicted, as it was not
    // found.
    if (byBarcode_.size() >= capacity_)
        forgetLeastRecent();
    // A new entry starts at count 0 with both seen times set to now; notFound then counts it.
    Kept& kept = byBarcode_.emplace(barcode, Kept{Entry{barcode, false, 0, {}, at, at}, 0, {}})
                     .first->second;
    kept.recency = recency_.insert(recency_.begin(), &kept);
    return kept;
}

void UnknownBarcodes::forgetLeastRecent() {
    Kept* least = recency_.back();
    recency_.pop_back();
    ranking_.erase(least);
    // Erased from the map last, as the map owns the node the list and set point to.
    byBarcode_.erase(byBarcode_.find(least->entry.barcode));
}

std::vector<UnknownBarcodes::Entry> UnknownBarcodes::mostScanned(std::size_t first,
                                                                 std::size_t count) const {
    std::vector<Entry> page;
    if (first >= ranking_.size())
        return page;
    // Stepping to `first` walks the set one entry at a time.
    auto kept = std::next(ranking_.begin(), static_cast<std::ptrdiff_t>(first));
    for (; kept != ranking_.end() && page.size() < count; ++kept)
        page.push_back((*kept)->entry);
    return page;
}

} // namespace precivox
