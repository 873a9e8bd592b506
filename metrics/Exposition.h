#pragma once

#include "Histogram.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace precivox {

// The Prometheus text exposition format 0.0.4, the answer to a scrape.
inline constexpr const char* kExpositionContentType = "text/plain; version=0.0.4; charset=utf-8";

enum class MetricType { counter, gauge, histogram };

using MetricLabels = std::vector<std::pair<std::string, std::string>>;

// Writes metric families one after the other: each starts with its HELP and TYPE lines,
// then its samples. Names are the caller's constants; label values and help texts may
// hold any text and are escaped.
class ExpositionWriter {
public:
    void family(std::string_view name, MetricType type, std::string_view help);
    void sample(std::string_view name, const MetricLabels& labels, double value);
    // The family's _bucket samples (cumulative, ending with le="+Inf"), _sum and _count.
    void histogram(std::string_view name, const MetricLabels& labels, const Histogram& histogram);

    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// A sample value as the format spells it: shortest text that reads back to the same
// double, "+Inf", "-Inf" or "NaN".
std::string formatSampleValue(double value);

} // namespace precivox
