/*
 * Each observed value goes into the first bucket whose bound is at least the value, and count and
 * sum take every observation. cumulativeCounts turns the per-bucket counts into running totals.
 */
#include "Histogram.h"

#include <algorithm>
#include <stdexcept>

namespace precivox {

Histogram::Histogram(std::vector<double> upperBounds)
    : upperBounds_(std::move(upperBounds)), bucketCounts_(upperBounds_.size(), 0) {
    if (!std::is_sorted(upperBounds_.begin(), upperBounds_.end()) ||
        std::adjacent_find(upperBounds_.begin(), upperBounds_.end()) != upperBounds_.end())
        throw std::invalid_argument("histogram bounds must ascend strictly");
}

void Histogram::observe(double value) {
    // A value above the last bound lands in no bucket and shows only in count_, which serves as
    // the implied +Inf bucket.
    const auto bound = std::lower_bound(upperBounds_.begin(), upperBounds_.end(), value);
    if (bound != upperBounds_.end())
        ++bucketCounts_[bound - upperBounds_.begin()];
    ++count_;
    sum_ += value;
}

std::vector<uint64_t> Histogram::cumulativeCounts() const {
    std::vector<uint64_t> cumulative(bucketCounts_.size());
    uint64_t total = 0;
    for (std::size_t i = 0; i < bucketCounts_.size(); ++i)
        cumulative[i] = total += bucketCounts_[i];
    return cumulative;
}

} // namespace precivox
