#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace precivox {

// Where the price query's answer goes: to the terminal that scanned, with a word for the
// log on how it was found.
class PriceAnswers {
public:
    virtual ~PriceAnswers() = default;

    // Texts are Latin-1.
    virtual void sendPrice(int32_t terminal, std::string_view description,
                           std::string_view priceText) = 0;
    virtual void sendNotFound(int32_t terminal) = 0;
    // "plain" unless the price query says otherwise, e.g. the rule that priced it (UTF-8).
    virtual void notePath(std::string path) = 0;
};

} // namespace precivox
