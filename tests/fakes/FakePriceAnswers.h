#pragma once

#include "PriceAnswers.h"

#include <string>
#include <utility>
#include <vector>

namespace precivox::test {

// Records the price query's answers instead of sending them.
class FakePriceAnswers : public PriceAnswers {
public:
    struct Sent {
        std::string kind; // PRICE or NOTFOUND
        int32_t terminal;
        std::string description, price;
    };

    std::vector<Sent> sent;

    void sendPrice(int32_t terminal, std::string_view description,
                   std::string_view priceText) override {
        sent.push_back({"PRICE", terminal, std::string(description), std::string(priceText)});
    }
    void sendNotFound(int32_t terminal) override { sent.push_back({"NOTFOUND", terminal, {}, {}}); }
    void notePath(std::string path, std::string explanation) override {
        path_ = std::move(path) + " " + std::move(explanation);
    }
    void noteLabel(std::string label) override { label_ = std::move(label); }

    // The label and the path noted since the last call as the log shows them, "plain" when
    // none was.
    std::string takePath() {
        const std::string label = std::exchange(label_, {});
        const std::string path = std::exchange(path_, "plain");
        return label.empty() ? path : label + ", " + path;
    }

private:
    std::string path_ = "plain";
    std::string label_;
};

} // namespace precivox::test
