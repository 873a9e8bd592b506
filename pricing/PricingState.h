#pragma once

#include <cstdint>
#include <string>

namespace precivox {

// What every price answer follows: the branch (FCodLogica, read once at start) and the
// discount table in force (FTabelaDesconto). The table is none until the first scan looks
// up the branch's default, or the one the operator chose, from the window or the console.
class PricingState {
public:
    int32_t FCodLogica() const { return FCodLogica_; }
    void setBranch(int32_t codLogica) { FCodLogica_ = codLogica; }

    // 0: none in force, the next scan looks up the branch's default.
    int32_t FTabelaDesconto() const { return FTabelaDesconto_; }
    bool tableChosen() const { return chosen_; }
    // The description of the table the operator chose (Latin-1), empty otherwise.
    const std::string& chosenDescription() const { return description_; }

    void chooseTable(int32_t tabelaDescontoId, std::string description);
    void rememberBranchDefault(int32_t tabelaDescontoId);
    void backToBranchDefault();

private:
    int32_t FCodLogica_ = 0;
    int32_t FTabelaDesconto_ = 0;
    bool chosen_ = false;
    std::string description_;
};

} // namespace precivox
