#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace precivox {

// One scan as the console's feed shows it.
struct FeedScan {
    enum class Answer { price, notFound, error, dropped };

    std::chrono::system_clock::time_point at; // pricing started, or the scan was dropped
    int32_t terminal = 0; // kNoTerminal: a price asked by address for no terminal
    std::string barcode;  // Latin-1, as the terminal sent it
    Answer answer = Answer::error;
    std::string description, price;  // Latin-1, of a price answer
    std::optional<std::string> path; // "plain" or "rule", of an answered scan
    std::string explanation;         // UTF-8: the rule engine's, or the error
    std::optional<std::chrono::steady_clock::duration> wait, service;
};

// The last scans, newest first when read. Bounded: past `capacity` the oldest goes.
class ScanFeed {
public:
    explicit ScanFeed(std::size_t capacity = 1000) : capacity_(capacity) {}

    // Kept in the order of their times, whatever the order they come in.
    void add(FeedScan scan);
    std::vector<FeedScan> newest(std::size_t count) const;

private:
    std::size_t capacity_;
    std::deque<FeedScan> scans_; // oldest first
};

} // namespace precivox
