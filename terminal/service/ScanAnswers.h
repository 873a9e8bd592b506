#pragma once

#include "TerminalLibrary.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace precivox {

// The answers of a scan, as the price query hands them to the terminal library, and a
// record of the last one for the log, the console and the figures.
class ScanAnswers {
public:
    explicit ScanAnswers(TerminalLibrary& library) : library_(library) {}

    // Texts are Latin-1; each travels in a 101-byte buffer, so at most 100 bytes of it.
    void sendPrice(int32_t terminal, std::string_view description, std::string_view priceText);
    void sendNotFound(int32_t terminal);

    // Whether answers go to the terminal (the default) or are only recorded, for a price
    // asked by address and handed back to whoever asked.
    void setSending(bool sending) { sending_ = sending; }

    // How the answer was found: "plain" unless the price query says otherwise, e.g. "rule"
    // with where the rule was found and the engine's explanation (UTF-8).
    void notePath(std::string path, std::string explanation) {
        record_.path = std::move(path);
        record_.explanation = std::move(explanation);
    }
    // The scale label the scan was read as, when its barcode named no product.
    void noteLabel(std::string label) { record_.label = std::move(label); }

    struct Record {
        enum class Answer { none, price, notFound };
        Answer answer = Answer::none;
        std::string description, price; // Latin-1, of a price answer
        std::string path = "plain";
        std::string explanation;
        std::string label; // empty unless the scan was read as a scale label
        // When the answer was handed to the library for the terminal.
        std::optional<std::chrono::steady_clock::time_point> sentAt;
    };
    // What was sent since the last call, then forgotten.
    Record takeLastAnswer();

private:
    TerminalLibrary& library_;
    bool sending_ = true;
    Record record_;
};

} // namespace precivox
