/*
 * Builds Prometheus text exposition by appending to one string. family writes the HELP and TYPE
 * lines, then sample and histogram append sample lines. Help texts and label values are escaped,
 * and numbers are spelled the format's way.
 */
#include "Exposition.h"

#include <charconv>
#include <cmath>

namespace precivox {

namespace {

const char* typeName(MetricType type) {
    switch (type) {
    case MetricType::counter:
        return "counter";
    case MetricType::gauge:
        return "gauge";
    case MetricType::histogram:
        return "histogram";
    }
    // Reached only for a value outside the enum's three.
    return "untyped";
}

// Help texts escape backslash and line feed; label values also the double quote.
void appendEscaped(std::string& out, std::string_view text, bool quoteToo) {
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '"' && quoteToo)
            out += "\\\"";
        else
            out += c;
    }
}

// With no labels, no braces are written: the line is the name, a space and the value.
void appendLabels(std::string& out, const MetricLabels& labels) {
    if (labels.empty())
        return;
    out += '{';
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i > 0)
            out += ',';
        out += labels[i].first;
        out += "=\"";
        appendEscaped(out, labels[i].second, true);
        out += '"';
    }
    out += '}';
}

} // namespace

std::string formatSampleValue(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    char text[32];
    // to_chars without a precision gives the shortest text that reads back to the same double, so
    // 0.1 becomes "0.1".
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

void ExpositionWriter::family(std::string_view name, MetricType type, std::string_view help) {
    text_ += "# HELP ";
    text_ += name;
    text_ += ' ';
    appendEscaped(text_, help, false);
    text_ += "\n# TYPE ";
    text_ += name;
    text_ += ' ';
    text_ += typeName(type);
    text_ += '\n';
}

void ExpositionWriter::sample(std::string_view name, const MetricLabels& labels, double value) {
    text_ += name;
    appendLabels(text_, labels);
    text_ += ' ';
    text_ += formatSampleValue(value);
    text_ += '\n';
}

void ExpositionWriter::histogram(std::string_view name, const MetricLabels& labels,
                                 const Histogram& histogram) {
    const std::string bucket = std::string(name) + "_bucket";
    const auto counts = histogram.cumulativeCounts();
    MetricLabels bucketLabels = labels;
    // One le label is added after the caller's and rewritten for each bucket, so the labels are
    // copied once per histogram rather than once per bucket.
    bucketLabels.emplace_back("le", "");
    for (std::size_t i = 0; i < counts.size(); ++i) {
        bucketLabels.back().second = formatSampleValue(histogram.upperBounds()[i]);
        sample(bucket, bucketLabels, static_cast<double>(counts[i]));
    }
    // The +Inf bucket holds every observation, so its count is the total count, as cumulative
    // buckets require.
    bucketLabels.back().second = "+Inf";
    sample(bucket, bucketLabels, static_cast<double>(histogram.count()));
    sample(std::string(name) + "_sum", labels, histogram.sum());
    sample(std::string(name) + "_count", labels, static_cast<double>(histogram.count()));
}

} // namespace precivox
