// Times what the console's list of unknown barcodes costs the thread that prices, with the
// list full (10,000 barcodes of 64 bytes, the most it keeps): a NOTFOUND counted, the page
// the console asks for every second (the first 101 rows), the last page, and the whole list
// as JSON and as CSV. For comparison, the whole list as every refresh built it before
// barcodes were cut and the list paged, at its worst: 10,000 barcodes of 1,023 control bytes.
#include "ConsoleJson.h"
#include "UnknownBarcodes.h"

#include <QJsonDocument>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace precivox {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBarcodes = 10000;
constexpr int kRounds = 50;

std::string barcode(int number) {
    std::string text = std::to_string(number);
    return std::string(UnknownBarcodes::kBytesKept - text.size(), '0') + text;
}

// Scans spread unevenly over the barcodes, as customers' are: counts from 1 to a few hundred.
void fill(UnknownBarcodes& unknown, std::mt19937& random) {
    const auto start = UnknownBarcodes::WallClock::now();
    for (int i = 0; i < kBarcodes; ++i)
        unknown.notFound(barcode(i), i % 40, start);
    std::geometric_distribution<int> popular(0.002);
    for (int i = 0; i < 5 * kBarcodes; ++i)
        unknown.notFound(barcode(std::min(popular(random), kBarcodes - 1)), i % 40, start);
}

// The median of `rounds` runs of `work`, in microseconds; `work` returns a size to print.
template <typename Work> std::pair<double, std::size_t> median(Work work) {
    std::vector<double> times;
    std::size_t size = 0;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        size = work();
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + kRounds / 2, times.end());
    return {times[kRounds / 2], size};
}

void print(const char* what, std::pair<double, std::size_t> figures) {
    std::printf("%-48s %10.0f µs %12zu bytes\n", what, figures.first, figures.second);
}

std::size_t jsonOf(const std::vector<UnknownBarcodes::Entry>& entries) {
    return QJsonDocument(unknownBarcodesJson(entries)).toJson(QJsonDocument::Compact).size();
}

std::size_t jsonOf(const UnknownBarcodes& unknown, std::size_t first, std::size_t count) {
    return jsonOf(unknown.mostScanned(first, count));
}

std::vector<UnknownBarcodes::Entry> keptWhole() {
    std::vector<UnknownBarcodes::Entry> entries(kBarcodes);
    for (int i = 0; i < kBarcodes; ++i) {
        const std::string number = std::to_string(i);
        entries[i].barcode = std::string(1023 - number.size(), '\x1B') + number;
        entries[i].count = 1;
        entries[i].terminals = {i % 40};
    }
    return entries;
}

} // namespace
} // namespace precivox

int main() {
    using namespace precivox;
    std::mt19937 random(7580);
    UnknownBarcodes unknown;
    fill(unknown, random);
    std::printf("%zu unknown barcodes of %zu bytes, medians of %d runs\n", unknown.size(),
                UnknownBarcodes::kBytesKept, kRounds);

    const auto scanStart = Clock::now();
    constexpr int kScans = 100000;
    for (int i = 0; i < kScans; ++i)
        unknown.notFound(barcode(static_cast<int>(random() % kBarcodes)), i % 40,
                         UnknownBarcodes::WallClock::now());
    std::printf("%-48s %10.2f µs\n", "a NOTFOUND counted",
                std::chrono::duration<double, std::micro>(Clock::now() - scanStart).count() /
                    kScans);

    print("the console's page: rows 1 to 101 as JSON",
          median([&] { return jsonOf(unknown, 0, 101); }));
    print("the last page: rows 9,901 to 10,000 as JSON",
          median([&] { return jsonOf(unknown, 9900, 100); }));
    print("the whole list as JSON", median([&] { return jsonOf(unknown, 0, kBarcodes); }));
    print("the whole list as CSV (the download)", median([&] {
              return static_cast<std::size_t>(unknownBarcodesCsv(unknown.mostScanned()).size());
          }));
    const auto before = keptWhole();
    print("before: 10,000 of 1,023 control bytes as JSON", median([&] { return jsonOf(before); }));
    return 0;
}
