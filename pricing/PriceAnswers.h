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
    // How the answer was found: "plain" unless the price query says "rule", with where the
    // rule was found and the engine's explanation (UTF-8).
    virtual void notePath(std::string path, std::string explanation) = 0;
    // The scale label the scan was read as, told before the path ("label code 01234 value
    // 001299").
    virtual void noteLabel(std::string label) = 0;
};

} // namespace precivox
