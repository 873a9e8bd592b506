/*
 * Fills the window's handler set with lambdas that hold the form by reference, so the form must
 * outlive the window's use of them. Whatever they raise is shown through `errors`.
 */
#include "WindowWiring.h"

#include "LeitorProdutosWindow.h"
#include "TFLeitorProdutos.h"

namespace precivox {

void connectWindow(LeitorProdutosWindow& window, TFLeitorProdutos& form, Prompter& errors) {
    LeitorProdutosWindow::Handlers handlers;
    handlers.FormClose = [&form] { form.FormClose(); };
    handlers.ListBConecClick = [&form] { form.ListBConecClick(); };
    handlers.bConfigurClick = [&form] { form.bConfigurClick(); };
    handlers.bSalvarClick = [&form] { form.bSalvarClick(); };
    handlers.checkTabelaClick = [&form] { form.checkTabelaClick(); };
    window.setHandlers(std::move(handlers), errors);
}

} // namespace precivox
