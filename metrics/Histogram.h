#pragma once

#include <cstdint>
#include <vector>

namespace precivox {

// Counts observations into buckets by upper bound, as Prometheus histograms do: a value
// equal to a bound belongs to that bound's bucket.
class Histogram {
public:
    // Bounds in ascending order; the bucket +Inf is implied.
    explicit Histogram(std::vector<double> upperBounds);

    void observe(double value);

    const std::vector<double>& upperBounds() const { return upperBounds_; }
    // Observations up to each bound, cumulative, one per bound.
    std::vector<uint64_t> cumulativeCounts() const;
    uint64_t count() const { return count_; }
    double sum() const { return sum_; }

private:
    std::vector<double> upperBounds_;
    std::vector<uint64_t> bucketCounts_; // per bucket, not cumulative
    uint64_t count_ = 0;
    double sum_ = 0;
};

} // namespace precivox
