/*
 * Checks what TCondicaoPagto loads when it is built: the discount table the branch accepts, the
 * branch's desc_promo flag, and the payment condition's names. SetUp adds tables 7, 9 and 11 (11
 * deleted), one card payment type reached through formapgto_tipospgto row 3, and group and product
 * rules. Each case rewrites the branch and its acceptance rows before building a fresh engine. The
 * constructor is also held to three statements, counted through the server's session status.
 */
#include "RuleEngineFixture.h"
#include "TCondicaoPagto.h"

namespace precivox {
namespace {

// Statements the server has received on the connection, by its own count, which takes in
// the statement that asks.
int64_t statementsReceived(Connection& connection) {
    // The session's Questions counter includes this very show statement. The difference between
    // two readings is therefore one more than the statements sent in between.
    const ResultSet status = connection.execute("show session status like 'Questions'");
    // Row 0 holds the variable name in column 0 and the counter as text in column 1.
    return std::stoll(std::string(status.cell(0, 1).value()));
}

struct PaymentCondition : test::RuleEngineFixture {
    void SetUp() override {
        RuleEngineFixture::SetUp();
        // Group and product rules exist here too. The statement count in the test shows that
        // building the engine does not read them.
        database.run("INSERT INTO tabela_desconto (tabela_desconto_id, descricao, apagado) VALUES "
                     "(7, 'LOJA', 'N'), (9, 'REDE', 'N'), (11, 'APAGADA', 'S');"
                     "INSERT INTO tipospgto (tipospgto_id, descricao, tipo) VALUES "
                     "(1, 'CARTAO', 'CREDITO');"
                     "INSERT INTO formapgto (formapgto_id, descricao) VALUES (1, 'CREDITO');"
                     "INSERT INTO formapgto_tipospgto VALUES (3, 1, 1);"
                     "INSERT INTO grupo_tabela_desconto (grupo_id, tabela_desconto_id) VALUES "
                     "(1, 7), (2, 7), (3, 0);"
                     "INSERT INTO prod_tabela_desconto (produto_id, tabela_desconto_id) VALUES "
                     "(1, 7)");
    }
};

TEST_F(PaymentCondition, TakesTheBranchsOwnAcceptedTableFirst) {
    const struct {
        const char* name;
        const char* descPromo;
        const char* acceptances; // tabela, filial, aceita, apagado, empresa, payment type
        int32_t table;
        const char* description;
        bool descPromoFlag;
    } cases[] = {
        {"own branch wins whatever the order", "'S'",
         "(9, 0, 'S', 'N', 5, 3), (7, 1, 'S', 'N', 5, 3)", 7, "LOJA", true},
        {"only every branch", "'s'", "(9, 0, 'S', 'N', 5, 3)", 9, "REDE", false},
        {"not accepted, deleted acceptance, deleted table", "NULL",
         "(7, 1, 'N', 'N', 5, 3), (9, 1, 'S', 'S', 5, 3), (11, 1, 'S', 'N', 5, 3), (7, 2, 'S', "
         "'N', 5, 3)",
         0, "", false},
    };
    // Branch 0 in an acceptance stands for every branch, but a row for branch 1 beats it even when
    // it is listed second. desc_promo counts only as upper-case 'S'. A refused acceptance, a
    // deleted acceptance, a deleted table or another branch's row leaves table 0 with no
    // description.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // desc_promo is spliced in unquoted, so a case can store NULL. Deleting both tables first
        // leaves each case with only its own rows.
        database.run(std::string("DELETE FROM empresa_tab_desconto; DELETE FROM filial;"
                                 "INSERT INTO filial (filial_id, desc_promo) VALUES (1, ") +
                     c.descPromo +
                     ");"
                     "INSERT INTO empresa_tab_desconto (tabela_desconto_id, filial_id, aceita, "
                     "apagado, empresa_id, formapgto_tipospgto_id) VALUES " +
                     c.acceptances);
        const int64_t before = statementsReceived(CONEXAO);
        // The 5, 1 and 3 match the empresa, filial and payment columns of the acceptance rows. The
        // {} leaves the number format empty.
        TCondicaoPagto engine({dmGerente, QPesquisaProd, QTemp2, 1, {}}, 5, 1, 3);
        // The branch setting, the accepted table and the payment condition; nothing of the
        // table's rules, which the evaluation takes from the price query's rows.
        EXPECT_EQ(statementsReceived(CONEXAO) - before - 1, 3);
        EXPECT_EQ(engine.tabelaId(), c.table);
        EXPECT_EQ(engine.tabelaDescricao(), c.description);
        EXPECT_EQ(engine.descPromo(), c.descPromoFlag);
        EXPECT_EQ(engine.condicao(), "CARTAO - CREDITO");
        EXPECT_EQ(engine.tiposPgtoId(), 1);
        EXPECT_EQ(engine.tipo(), "CREDITO");
    }
}

TEST_F(PaymentCondition, MissingPaymentTypeLeavesTheNamesEmpty) {
    // Link 42 has no formapgto_tipospgto row, so the names, type and type id stay empty. SetUp
    // adds no acceptance or filial rows, so the table is 0 and the flag is false.
    TCondicaoPagto engine({dmGerente, QPesquisaProd, QTemp2, 1, {}}, 5, 1, 42);
    EXPECT_EQ(engine.tabelaId(), 0);
    EXPECT_FALSE(engine.descPromo());
    EXPECT_EQ(engine.condicao(), "");
    EXPECT_EQ(engine.tiposPgtoId(), 0);
    EXPECT_EQ(engine.tipo(), "");
}

} // namespace
} // namespace precivox
