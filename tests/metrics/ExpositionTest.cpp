/*
 * Checks the text ExpositionWriter produces for a counter family and a histogram family, how
 * formatSampleValue spells numbers, and that Histogram refuses bounds that do not strictly ascend.
 */
#include "Exposition.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace precivox {
namespace {

TEST(Exposition, WritesFamiliesWithEscapedTextsAndCumulativeBuckets) {
    Histogram histogram({0.5, 1});
    // Buckets count cumulatively. 0.25 and 0.5 are at or under 0.5, giving 2. 0.75 brings the 1
    // bucket to 3. 3.0 only reaches +Inf, giving 4. The sum is 4.5.
    for (double seconds : {0.25, 0.5, 0.75, 3.0})
        histogram.observe(seconds);
    ExpositionWriter writer;
    writer.family("a_total", MetricType::counter, "Help with \\ and\nline");
    // Help text escapes backslash and newline. Label values also escape the double quote, and an
    // empty value is kept as "".
    writer.sample("a_total", {{"k", "q\"b\\n\nx"}, {"z", ""}}, 2);
    writer.family("h_seconds", MetricType::histogram, "Durations");
    writer.histogram("h_seconds", {{"path", "x"}}, histogram);
    EXPECT_EQ(writer.text(), "# HELP a_total Help with \\\\ and\\nline\n"
                             "# TYPE a_total counter\n"
                             "a_total{k=\"q\\\"b\\\\n\\nx\",z=\"\"} 2\n"
                             "# HELP h_seconds Durations\n"
                             "# TYPE h_seconds histogram\n"
                             "h_seconds_bucket{path=\"x\",le=\"0.5\"} 2\n"
                             "h_seconds_bucket{path=\"x\",le=\"1\"} 3\n"
                             "h_seconds_bucket{path=\"x\",le=\"+Inf\"} 4\n"
                             "h_seconds_sum{path=\"x\"} 4.5\n"
                             "h_seconds_count{path=\"x\"} 4\n");
}

TEST(Exposition, SpellsValuesAsTheFormatReadsThem) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {3, "3"},
        {0.0025, "0.0025"},
        {-1.5, "-1.5"},
        {1e-7, "1e-07"},
        {123456789012.0, "123456789012"},
        {std::numeric_limits<double>::infinity(), "+Inf"},
        {-std::numeric_limits<double>::infinity(), "-Inf"},
        {std::nan(""), "NaN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatSampleValue(c.value), c.text) << "value " << c.value;
}

TEST(Exposition, RefusesBoundsThatDoNotAscend) {
    EXPECT_THROW(Histogram({1, 0.5}), std::invalid_argument);
    EXPECT_THROW(Histogram({1, 1}), std::invalid_argument);
}

} // namespace
} // namespace precivox
