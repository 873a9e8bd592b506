#include "ScanFeed.h"

#include <algorithm>

namespace precivox {

void ScanFeed::add(FeedScan scan) {
    // Dropped scans come in batches after scans priced later: rarely far from the end.
    auto place = std::upper_bound(scans_.begin(), scans_.end(), scan.at,
                                  [](auto at, const FeedScan& kept) { return at < kept.at; });
    scans_.insert(place, std::move(scan));
    if (scans_.size() > capacity_)
        scans_.pop_front();
}

std::vector<FeedScan> ScanFeed::newest(std::size_t count) const {
    const std::size_t taken = std::min(count, scans_.size());
    return std::vector<FeedScan>(scans_.rbegin(), scans_.rbegin() + static_cast<long>(taken));
}

} // namespace precivox
