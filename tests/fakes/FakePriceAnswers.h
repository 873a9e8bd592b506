#pragma once

#include "PriceAnswers.h"

#include <string>
#include <utility>
#include <vector>

namespace precivox::testing {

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

    // The path noted since the last call as the log shows it, "plain" when none was.
    std::string takePath() { return std::exchange(path_, "plain"); }

private:
    std::string path_ = "plain";
};

} // namespace precivox::testing
