/*
 * Keeps the window's table box, its labels and the PricingState choice in step. A click either
 * clears the choice or runs the table dialog and records its first marked row. showChoiceInForce
 * copies a choice made elsewhere onto the view without running the click handler.
 */
#include "DiscountTableChoice.h"

#include "Latin1.h"

namespace precivox {

DiscountTableChoice::DiscountTableChoice(DiscountTableView& view,
                                         DiscountTableDialogFactory& dialogs,
                                         std::function<Connection&()> conexao,
                                         PricingState& pricing)
    : view_(view), dialogs_(dialogs), conexao_(std::move(conexao)), pricing_(pricing) {}

void DiscountTableChoice::checkTabelaClick() {
    if (!view_.tableBoxTicked()) {
        clearChoice();
        return;
    }
    // The connection is fetched and the dialog built only on a ticking click; the unique_ptr
    // destroys the dialog when the handler returns.
    const std::unique_ptr<DiscountTableDialog> dialog = dialogs_.create(conexao_());
    if (dialog->execute()) {
        // OK with no row marked changes neither the view nor the choice, so the box stays ticked.
        if (const auto chosen = firstMarked(dialog->rows())) {
            view_.showChosenTable(latin1ToUtf8(chosen->descricao));
            pricing_.chooseTable(chosen->tabela_desconto_id, chosen->descricao);
        }
    } else {
        // Unticking runs this handler again, which clears the choice; clearing once more
        // afterwards leaves the same state.
        view_.untickTableBox();
        clearChoice();
    }
}

void DiscountTableChoice::showChoiceInForce() {
    view_.setTableBoxTicked(pricing_.tableChosen());
    if (pricing_.tableChosen())
        view_.showChosenTable(latin1ToUtf8(pricing_.chosenDescription()));
    else
        view_.showNoTable();
}

void DiscountTableChoice::clearChoice() {
    view_.showNoTable();
    pricing_.backToBranchDefault();
}

} // namespace precivox
