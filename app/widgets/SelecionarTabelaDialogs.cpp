/*
 * Creates the discount table dialog each time it is asked for one. Each dialog gets its own
 * message box prompter, so the dialog's errors open over the dialog rather than over the main
 * window.
 */
#include "SelecionarTabelaDialogs.h"

#include "MessageBoxPrompter.h"
#include "TFSelecionarTabela.h"

namespace precivox {

namespace {

class OpenDialog : public DiscountTableDialog {
public:
    // The prompter is built first with no owner and is pointed at the dialog only here, once the
    // dialog exists.
    OpenDialog(QWidget& owner, Connection& conexao) : FSelecionarTabela(&owner, conexao, boxes_) {
        boxes_.setOwner(&FSelecionarTabela);
    }

    bool execute() override { return FSelecionarTabela.exec() == QDialog::Accepted; }
    std::vector<DiscountTableRow> rows() const override { return FSelecionarTabela.rows(); }

private:
    MessageBoxPrompter boxes_; // before the dialog, which keeps a reference to it
    TFSelecionarTabela FSelecionarTabela;
};

} // namespace

std::unique_ptr<DiscountTableDialog> SelecionarTabelaDialogs::create(Connection& conexao) {
    return std::make_unique<OpenDialog>(owner_, conexao);
}

} // namespace precivox
