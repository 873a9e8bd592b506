#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace precivox {

// One line per scan in the operator's log: terminal, barcode, answer, milliseconds.
class ScanLogLine {
public:
    ScanLogLine(int32_t terminal, std::string barcode);

    // `answer` is what the terminal was sent (Latin-1), empty when nothing was; `path` says
    // how the price was found (UTF-8).
    void finish(const std::string& answer, const std::string& path);
    void fail(const std::string& answer, const std::string& error);

private:
    // The line without its "scan: ", which the log's area adds.
    std::string text(const std::string& outcome) const;

    int32_t terminal_;
    std::string barcode_;
    std::chrono::steady_clock::time_point start_;
};

} // namespace precivox
