#pragma once

#include "PriceAnswers.h"
#include "ScanAnswers.h"

namespace precivox {

// The price query's answers reach the terminals through the terminal service, which
// neither knows nor needs the price query.
class TerminalPriceAnswers : public PriceAnswers {
public:
    explicit TerminalPriceAnswers(ScanAnswers& answers) : answers_(answers) {}

    void sendPrice(int32_t terminal, std::string_view description,
                   std::string_view priceText) override {
        answers_.sendPrice(terminal, description, priceText);
    }
    void sendNotFound(int32_t terminal) override { answers_.sendNotFound(terminal); }
    void notePath(std::string path, std::string explanation) override {
        answers_.notePath(std::move(path), std::move(explanation));
    }
    void noteLabel(std::string label) override { answers_.noteLabel(std::move(label)); }

private:
    ScanAnswers& answers_;
};

} // namespace precivox
