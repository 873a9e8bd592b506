#pragma once

#include "ConfigEditing.h"
#include "ConfigurationTarget.h"
#include "Connection.h"
#include "ConsoleOperations.h"
#include "DateTime.h"
#include "DiscountTableChoice.h"
#include "PriceQuery.h"
#include "PricingState.h"
#include "ScaleLabel.h"
#include "ScanAnswers.h"
#include "SettingsFile.h"
#include "TdmGerente.h"
#include "TerminalLibrary.h"
#include "TerminalPolling.h"
#include "TerminalPriceAnswers.h"
#include "TerminalViews.h"
#include "TickBoxes.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace precivox {

// The main window's behaviour and state, apart from its widgets: it owns the main
// database connection and the manager data module, and drives the terminals.
class TFLeitorProdutos final : public ConsoleOperations {
public:
    struct Services {
        TerminalLibrary& library;
        TerminalPanel& panel;
        // Also the data module's: a box raised inside a tick is shown after it.
        TickBoxes& prompter;
        const Clock& clock;
        SettingsFile settingsFile;
        std::function<void()> endApplication;
        // The discount table box and its dialog; headless mode has neither.
        DiscountTableView* tableView = nullptr;
        DiscountTableDialogFactory* tableDialogs = nullptr;
        // How the store's scale labels are read; none: they are not.
        std::optional<ScaleLabelLayout> scaleLabels = std::nullopt;
    };

    TFLeitorProdutos(std::unique_ptr<TdmGerente> dmGerente, Services services);
    ~TFLeitorProdutos() override;

    // Starts the terminal server, reads the settings and opens CONEXAO. Raises what went
    // wrong; the steps after it are skipped.
    void FormCreate();
    // One log line when the branch has no default discount table: every product is then
    // priced plain, which a mistyped CodLogica would otherwise leave unnoticed. Says
    // nothing when the database cannot be asked.
    void warnWithoutDefaultTable();
    // Runs on every way of closing: data module first, then the main connection.
    void FormClose();

    void ConsultarPreco(int32_t terminal, const std::string& barcode);

    // The operator's handlers; each may raise, to be reported at the event's edge.
    void ListBConecClick() { configEditing_.ListBConecClick(); }
    void bConfigurClick() { configEditing_.bConfigurClick(); }
    void bSalvarClick() { configEditing_.bSalvarClick(); }
    void checkTabelaClick();

    // The console's operations.
    std::vector<DiscountTableRow> discountTables() override;
    void chooseDiscountTable(const DiscountTableRow& table) override;
    void backToDefaultDiscountTable() override;
    bool requestConfiguration(int32_t terminal) override {
        return configEditing_.requestConfiguration(terminal);
    }
    bool sendConfiguration(int32_t terminal, const TerminalConfiguration& configuration) override {
        return configEditing_.sendConfiguration(terminal, configuration);
    }
    bool tickRunning() const override { return polling_.tickRunning(); }
    const PricingState& pricing() const override { return pricing_; }

    TerminalPolling& polling() { return polling_; }
    Connection* conexao() { return CONEXAO.get(); }
    TdmGerente* dmGerente() { return dmGerente_.get(); }
    const ConfigurationTarget& configurationTarget() const { return configurationTarget_; }
    // Statements of the price answers and of the data module that failed since start.
    std::uint64_t failedStatements() const;

private:
    // In the order the close handler releases them: the data module (its QDSP runs on
    // CONEXAO), then the price query's queries on CONEXAO, then CONEXAO itself.
    void releaseDatabase();
    std::optional<DiscountTableChoice> makeTableChoice();

    std::unique_ptr<TdmGerente> dmGerente_;
    Services services_;
    PricingState pricing_;
    ConfigurationTarget configurationTarget_;
    std::unique_ptr<Connection> CONEXAO;
    ScanAnswers answers_;
    TerminalPriceAnswers priceAnswers_{answers_};
    std::unique_ptr<PriceQuery> priceQuery_;
    TerminalPolling polling_;
    ConfigEditing configEditing_{services_.library, services_.panel, services_.prompter,
                                 polling_.tabConectados(), configurationTarget_};
    std::optional<DiscountTableChoice> tableChoice_ = makeTableChoice();
};

} // namespace precivox
