/*
 * Hands a scan's answer to the terminal library unless sending is off, and records it in every
 * case. The last answer can then be taken for the report whether or not it reached a terminal.
 */
#include "ScanAnswers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace precivox {

namespace {

using AnswerBuffer = std::array<char, kAnswerBufferSize>;

AnswerBuffer answerBuffer(std::string_view text) {
    // Zero-filled, with at most size minus one bytes copied, so the buffer always ends with a zero
    // byte: a 150-byte text keeps its first 100.
    AnswerBuffer buffer{};
    size_t length = std::min(text.size(), buffer.size() - 1);
    std::memcpy(buffer.data(), text.data(), length);
    return buffer;
}

} // namespace

void ScanAnswers::sendPrice(int32_t terminal, std::string_view description,
                            std::string_view priceText) {
    AnswerBuffer descriptionBuffer = answerBuffer(description);
    AnswerBuffer priceBuffer = answerBuffer(priceText);
    if (sending_)
        library_.bSendProdPrice(terminal, descriptionBuffer.data(), 100, priceBuffer.data(), 100);
    record_.sentAt = std::chrono::steady_clock::now();
    record_.answer = Record::Answer::price;
    record_.description = descriptionBuffer.data();
    record_.price = priceBuffer.data();
}

void ScanAnswers::sendNotFound(int32_t terminal) {
    if (sending_)
        library_.bSendProdNotFound(terminal);
    record_.sentAt = std::chrono::steady_clock::now();
    record_.answer = Record::Answer::notFound;
}

ScanAnswers::Record ScanAnswers::takeLastAnswer() {
    return std::exchange(record_, {});
}

} // namespace precivox
