/*
 * Runs the main window's logic apart from its widgets. Construction wires the main connection, the
 * price query, terminal polling and configuration editing together; FormCreate starts the terminal
 * server and opens CONEXAO; FormClose tears the database side down. Barcodes from polling reach
 * the price query through ConsultarPreco. The discount-table operations read tables over CONEXAO,
 * update the shared pricing state, and refresh the table box when one exists. After
 * releaseDatabase, the operations that check for the connection or query raise DatabaseError.
 */
#include "TFLeitorProdutos.h"

#include "ConnectionSettings.h"
#include "Errors.h"
#include "IniProfile.h"
#include "Log.h"

namespace precivox {

// Members are built in header order, so pricing_, priceAnswers_ and CONEXAO already exist when
// priceQuery_ is given references to them.
TFLeitorProdutos::TFLeitorProdutos(std::unique_ptr<TdmGerente> dmGerente, Services services)
    : dmGerente_(std::move(dmGerente)), services_(std::move(services)),
      CONEXAO(std::make_unique<Connection>(initialConnectionParameters())),
      answers_(services_.library),
      priceQuery_(std::make_unique<PriceQuery>(*CONEXAO, *dmGerente_, pricing_, priceAnswers_,
                                               services_.clock, systemNumberSeparators(),
                                               services_.scaleLabels)),
      polling_(services_.library, services_.panel, services_.prompter, answers_,
               configurationTarget_, [this](int32_t terminal, const std::string& barcode) {
                   // Each scanned barcode is routed through ConsultarPreco, so a scan arriving
                   // after close raises DatabaseError rather than reaching a released query.
                   ConsultarPreco(terminal, barcode);
               }) {
    // dmGerente_ may be null; only a data module that is present has its QDSP bound to the main
    // connection.
    if (dmGerente_)
        dmGerente_->bindQDSP(*CONEXAO);
}

TFLeitorProdutos::~TFLeitorProdutos() {
    // releaseDatabase may already have run from FormClose. Resetting empty pointers does nothing,
    // and the close is skipped once CONEXAO is gone.
    releaseDatabase();
}

void TFLeitorProdutos::FormCreate() {
    services_.library.vInitialize();
    services_.library.tc_startserver();
    // path() raises when the settings file could not be located; the connection is then never
    // configured or opened.
    const std::filesystem::path& settingsFile = services_.settingsFile.path();
    readConnectionSettings(settingsFile, CONEXAO->parameters());
    // The branch comes from [FilialMatriz] CodLogica, or 0 when it is absent. It is set before
    // backToBranchDefault runs, at the end.
    pricing_.setBranch(readProfileInteger(settingsFile, "FilialMatriz", "CodLogica", 0));
    CONEXAO->open();
    pricing_.backToBranchDefault();
}

void TFLeitorProdutos::warnWithoutDefaultTable() {
    try {
        if (!priceQuery_->branchDefaultTable())
            logWarning(lcPricing, "warning: branch " + std::to_string(pricing_.FCodLogica()) +
                                      " (CodLogica) has no default discount table: every "
                                      "product is priced without discount rules");
    } catch (const Error&) {
    }
}

void TFLeitorProdutos::FormClose() {
    releaseDatabase();
    // The database side is released before the application is asked to end, so nothing else runs
    // against it in the meantime.
    if (services_.endApplication)
        services_.endApplication();
}

void TFLeitorProdutos::releaseDatabase() {
    dmGerente_.reset();
    if (CONEXAO)
        CONEXAO->close();
    priceQuery_.reset();
    CONEXAO.reset();
}

void TFLeitorProdutos::ConsultarPreco(int32_t terminal, const std::string& barcode) {
    if (!priceQuery_)
        throw DatabaseError("The main window is closed");
    priceQuery_->ConsultarPreco(terminal, barcode);
}

// Sums the failure counts of both connections. A released one counts as 0, so the total can drop
// after close.
std::uint64_t TFLeitorProdutos::failedStatements() const {
    return (CONEXAO ? CONEXAO->failedStatements() : 0) +
           (dmGerente_ ? dmGerente_->bancodeDados().failedStatements() : 0);
}

void TFLeitorProdutos::checkTabelaClick() {
    if (tableChoice_)
        tableChoice_->checkTabelaClick();
}

std::vector<DiscountTableRow> TFLeitorProdutos::discountTables() {
    if (!CONEXAO)
        throw DatabaseError("The main window is closed");
    // The query object is local, so it is released on return, before the caller can close CONEXAO.
    Query QTabela(*CONEXAO);
    return readDiscountTables(QTabela);
}

void TFLeitorProdutos::chooseDiscountTable(const DiscountTableRow& table) {
    pricing_.chooseTable(table.tabela_desconto_id, table.descricao);
    if (tableChoice_)
        tableChoice_->showChoiceInForce();
}

void TFLeitorProdutos::backToDefaultDiscountTable() {
    pricing_.backToBranchDefault();
    if (tableChoice_)
        tableChoice_->showChoiceInForce();
}

// Called from tableChoice_'s member initialiser, the last member, once everything it refers to
// exists. In headless mode there is no view or dialog factory, so no choice is made.
std::optional<DiscountTableChoice> TFLeitorProdutos::makeTableChoice() {
    if (!services_.tableView || !services_.tableDialogs)
        return std::nullopt;
    return std::make_optional<DiscountTableChoice>(
        *services_.tableView, *services_.tableDialogs,
        [this]() -> Connection& {
            if (!CONEXAO)
                throw DatabaseError("The main window is closed");
            return *CONEXAO;
        },
        pricing_);
}

} // namespace precivox
