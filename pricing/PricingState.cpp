/*
 * Records which discount table is in force and whether the operator chose it; taking the branch
 * default, or going back to it, clears the chosen flag and the description.
 */
#include "PricingState.h"

#include <utility>

namespace precivox {

void PricingState::chooseTable(int32_t tabelaDescontoId, std::string description) {
    FTabelaDesconto_ = tabelaDescontoId;
    chosen_ = true;
    description_ = std::move(description);
}

void PricingState::rememberBranchDefault(int32_t tabelaDescontoId) {
    FTabelaDesconto_ = tabelaDescontoId;
    chosen_ = false;
    description_.clear();
}

void PricingState::backToBranchDefault() {
    rememberBranchDefault(0);
}

} // namespace precivox
