/*
 * Drives DiscountTableChoice through a recording view and scripted dialogs to check what ticking
 * and unticking the table box does to PricingState and to the view. Ticking opens a dialog on the
 * connection the provider returns, and OK takes the first row marked S. Cancel unticks the box,
 * which reruns the handler. Unticking clears the choice without a dialog, and showChoiceInForce
 * mirrors a choice made elsewhere. The recorded calls pin the order of view updates, the nested
 * pass included.
 */
#include "DiscountTableChoice.h"

#include <gtest/gtest.h>
#include <optional>

namespace precivox {
namespace {

// The window's box and labels, recording what the choice did to them. Unticking runs
// the click handler again, as the real box does.
struct RecordingView : DiscountTableView {
    bool ticked = false;
    std::vector<std::string> calls;
    std::function<void()> clicked;

    bool tableBoxTicked() const override { return ticked; }
    // The handler runs before untick returns, so calls shows both the inner pass and what follows
    // the untick.
    void untickTableBox() override {
        calls.push_back("untick");
        ticked = false;
        clicked();
        calls.push_back("untick returned");
    }
    void showChosenTable(const std::string& description) override {
        calls.push_back("chosen " + description);
    }
    void showNoTable() override { calls.push_back("none"); }
    void setTableBoxTicked(bool value) override {
        ticked = value;
        calls.push_back(value ? "ticked quietly" : "unticked quietly");
    }
};

struct ScriptedDialog : DiscountTableDialog {
    bool ok;
    std::vector<DiscountTableRow> marks;
    // Counts dialogs not yet destroyed; it is shared with the factory so a test can check that
    // each dialog was released.
    int& alive;

    ScriptedDialog(bool ok, std::vector<DiscountTableRow> marks, int& alive)
        : ok(ok), marks(std::move(marks)), alive(alive) {
        ++alive;
    }
    ~ScriptedDialog() override { --alive; }
    bool execute() override { return ok; }
    std::vector<DiscountTableRow> rows() const override { return marks; }
};

struct ScriptedDialogs : DiscountTableDialogFactory {
    bool ok = true;
    std::vector<DiscountTableRow> rows;
    int created = 0;
    int alive = 0;
    Connection* connection = nullptr;

    // Records the connection passed in, so a test can check that the dialog got the one from the
    // provider.
    std::unique_ptr<DiscountTableDialog> create(Connection& conexao) override {
        ++created;
        connection = &conexao;
        return std::make_unique<ScriptedDialog>(ok, rows, alive);
    }
};

struct DiscountTableChoiceTest : ::testing::Test {
    RecordingView view;
    ScriptedDialogs dialogs;
    Connection conexao; // never opened: the scripted dialogs read nothing
    int connectionAsked = 0;
    PricingState pricing;
    // The provider counts its calls, so a test can check that unticking never asks for the
    // connection.
    DiscountTableChoice choice{view, dialogs,
                               [this]() -> Connection& {
                                   ++connectionAsked;
                                   return conexao;
                               },
                               pricing};

    void SetUp() override {
        // Set after construction, since the view needs the choice's handler and the choice needs
        // the view.
        view.clicked = [this] { choice.checkTabelaClick(); };
    }

    void tick() {
        view.ticked = true;
        choice.checkTabelaClick();
    }
};

TEST_F(DiscountTableChoiceTest, OkTakesTheFirstRowMarkedWithAnSOfEitherCase) {
    const struct {
        const char* name;
        std::vector<DiscountTableRow> rows;
        int32_t id;
        std::string shown;
    } cases[] = {
        {"one",
         {{1, "ATACADO", "N"},
          {5,
           "CART\xC3O DE CR\xC9"
           "DITO",
           "S"}},
         5,
         "chosen CARTÃO DE CRÉDITO"},
        {"lower case", {{1, "ATACADO", "s"}, {2, "VAREJO", "S"}}, 1, "chosen ATACADO"},
        {"as a prefix", {{3, "A", "N"}, {4, "B", "Sim"}}, 4, "chosen B"},
    };
    for (const auto& c : cases) {
        view.calls.clear();
        dialogs.rows = c.rows;
        tick();
        // In the lower-case case the first row, marked s, wins over the S after it; Sim counts as
        // marked.
        EXPECT_EQ(pricing.FTabelaDesconto(), c.id) << c.name;
        EXPECT_TRUE(pricing.tableChosen()) << c.name;
        EXPECT_EQ(view.calls, std::vector<std::string>{c.shown}) << c.name;
        EXPECT_TRUE(view.ticked) << c.name;
        EXPECT_EQ(dialogs.alive, 0) << c.name << ": the dialog is released";
        EXPECT_EQ(dialogs.connection, &conexao) << c.name;
    }
}

TEST_F(DiscountTableChoiceTest, OkWithoutAMarkedRowChangesNothing) {
    pricing.rememberBranchDefault(7);
    dialogs.rows = {{1, "ATACADO", "N"}, {2, "VAREJO", "x"}};
    tick();
    EXPECT_EQ(pricing.FTabelaDesconto(), 7);
    EXPECT_FALSE(pricing.tableChosen());
    // An OK with no row marked leaves the branch default 7 in force and the box ticked, without
    // touching the labels.
    EXPECT_TRUE(view.calls.empty());
    EXPECT_TRUE(view.ticked);
}

TEST_F(DiscountTableChoiceTest, CancelUnticksTheBoxAndClearsTheChoiceTwice) {
    // 7 as the price query leaves it when it has stored the branch's default table.
    pricing.rememberBranchDefault(7);
    dialogs.ok = false;
    dialogs.rows = {{7, "PADR\xC3O", "S"}};
    tick();
    // The inner pass, run from within untick, shows none, and the outer one shows none again after
    // untick returns. The table ends at 0, not at the branch default 7.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"untick", "none", "untick returned", "none"}));
    EXPECT_FALSE(view.ticked);
    EXPECT_EQ(pricing.FTabelaDesconto(), 0);
    EXPECT_EQ(dialogs.created, 1) << "the second pass opens no dialog";
    EXPECT_EQ(dialogs.alive, 0);
}

TEST_F(DiscountTableChoiceTest, UntickingClearsTheChoiceWithoutADialog) {
    dialogs.rows = {{5, "ATACADO", "S"}};
    tick();
    ASSERT_EQ(pricing.FTabelaDesconto(), 5);
    view.calls.clear();
    connectionAsked = 0;

    view.ticked = false;
    choice.checkTabelaClick();
    EXPECT_EQ(view.calls, std::vector<std::string>{"none"});
    EXPECT_EQ(pricing.FTabelaDesconto(), 0);
    EXPECT_FALSE(pricing.tableChosen());
    EXPECT_EQ(dialogs.created, 1);
    // The choice is cleared to 0 from the box alone, with no dialog and no connection.
    EXPECT_EQ(connectionAsked, 0) << "unticking works with the main connection gone";
}

TEST_F(DiscountTableChoiceTest, AChoiceMadeElsewhereShowsWithoutRunningTheBoxHandler) {
    pricing.chooseTable(5, "CART\xC3O");
    // The quiet setter changes the box without running the click handler, so no dialog opens.
    choice.showChoiceInForce();
    EXPECT_EQ(view.calls, (std::vector<std::string>{"ticked quietly", "chosen CARTÃO"}));
    pricing.backToBranchDefault();
    view.calls.clear();
    choice.showChoiceInForce();
    EXPECT_EQ(view.calls, (std::vector<std::string>{"unticked quietly", "none"}));
    EXPECT_EQ(dialogs.created, 0);
}

} // namespace
} // namespace precivox
