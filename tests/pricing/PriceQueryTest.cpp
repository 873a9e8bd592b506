/*
 * Drives PriceQuery::ConsultarPreco end to end against a test database holding one small store,
 * with FakePriceAnswers collecting the answers and a fixed clock. A scan trims the barcode and
 * finds the product by its own or an additional barcode. It prices the product either by the plain
 * path (branch price, current promotion, cash discount) or by a rule of the discount table in
 * force. It then sends one PRICE or NOTFOUND answer to the terminal, or throws and sends nothing.
 * Plain-path answers end in SilentAbort, while rule-path answers return normally.
 */
#include "PriceQuery.h"

#include "Errors.h"
#include "FakePanel.h"
#include "FakePriceAnswers.h"
#include "FixedClock.h"
#include "TConfigSistemaYOR.h"
#include "TdmGerente.h"
#include "TestDatabase.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace precivox {
namespace {

using test::FakePriceAnswers;

// Branch 1 of a small store: default discount table 5 (its row marked deleted), a product
// rule and a group rule in it, and products for every way of the plain path.
constexpr const char* kStore = R"(
insert into filial (filial_id, descricao) values (1, 'Loja'), (2, 'Outra');
insert into empresa_tab_desconto (tabela_desconto_id, empresa_id, filial_id, padrao, apagado)
    values (5, 0, 1, 'S', 'S'), (8, 1, 1, 'S', 'N'), (9, 0, 2, 'N', 'N');
insert into grupo (grupo_id, descricao, apagado) values (3, 'Apagado', 'S'), (4, 'Sem regra', 'N');
insert into prod_tabela_desconto (produto_id, tabela_desconto_id, pratica_preco) values
    (20, 5, 1), (21, 6, 1), (22, 5, 2), (23, 5, 1), (24, 5, 1), (25, 5, 10), (1235, 5, 1);
insert into grupo_tabela_desconto (grupo_id, tabela_desconto_id) values (3, 5);
insert into produto (produto_id, barras, descricao, tipo, apagado, grupo_id, preco_vnd, preco_pro,
                     desconto, dtiniciopromocao, valid_pro) values
    (1, '789', 'Arroz', 'P', 'N', 4, 25, 0, 10, null, null),
    (2, '100', 'Apagado', 'P', 'S', 4, 1, 0, 0, null, null),
    (4, '400', 'Apagado nulo', 'P', null, 4, 1, 0, 0, null, null),
    (5, '500', 'Interno', 'I', 'N', 4, 1, 0, 0, null, null),
    (6, '601', 'Feijao', 'P', 'N', 4, 8.5, 0, 0, null, null),
    (9, '900', 'Filial', 'P', 'N', 4, 10, 0, 0, null, null),
    (10, '1000', 'Filial zero', 'P', 'N', 4, 10, 0, 0, null, null),
    (11, '1100', 'Filial apagada', 'P', 'N', 4, 10, 0, 0, null, null),
    (12, '1200', 'Promo', 'P', 'N', 4, 10, 5, 0, '2026-03-10', '2026-03-11'),
    (13, '1300', 'Promo acaba hoje', 'P', 'N', 4, 10, 5, 0, '2026-03-09', '2026-03-10'),
    (14, '1400', 'Promo sem inicio', 'P', 'N', 4, 10, 5, 0, null, '2026-03-11'),
    (15, '1500', 'Promo sem fim', 'P', 'N', 4, 10, 5, 0, '2026-03-01', null),
    (16, '1600', 'Promo zero', 'P', 'N', 4, 20, 0, 10, '2026-03-01', '2026-03-20'),
    (17, '1700', 'Promo da filial', 'P', 'N', 4, 10, 0, 0, '2026-03-01', '2026-03-20'),
    (18, '1800', 'Promo filial fora', 'P', 'N', 4, 10, 0, 0, '2026-03-11', '2026-03-20'),
    (19, '1900', 'Desconto da filial', 'P', 'N', 4, 10, 0, 50, null, null),
    (20, '2000', 'Regra', 'P', 'N', 4, 30, 0, 0, null, null),
    (21, '2100', 'Regra de outra', 'P', 'N', 4, 31, 0, 0, null, null),
    (22, '2200', 'Regra sem preco 2', 'P', 'N', 4, 14, 0, 0, null, null),
    (23, '2300', 'Regra apagado', 'P', 'S', 4, 5, 0, 0, null, null),
    (24, '2400', 'Regra apagado zero', 'P', 'S', 4, 0, 0, 0, null, null),
    (25, '2500', 'Regra fabrica', 'P', 'N', 4, 20, 0, 0, null, null),
    (30, '3000', 'Grupo apagado', 'P', 'N', 3, 40, 0, 0, null, null),
    (40, '4000', '   Brancos na frente do nome', 'P', 'N', 4, 1, 0, 0, null, null),
    (41, '4100', 'ABCDEFGHIJKLMNOPQRSTUVWXY', 'P', 'N', 4, 1, 0, 0, null, null),
    (42, '4200', 'Cafe                Extra', 'P', 'N', 4, 1, 0, 0, null, null),
    (43, '4300', concat('P', char(227), 'o de A', char(231, 250), 'car'), 'P', 'N', 4, 1234567.891, 0, 0, null, null),
    (44, '"', 'Aspas', 'P', 'N', 4, 2, 0, 0, null, null),
    (45, '\\', 'Barra', 'P', 'N', 4, 3, 0, 0, null, null),
    (46, '4600', 'Sem preco', 'P', 'N', 4, null, 7, 0, '2026-03-01', '2026-03-20'),
    (47, '4700', 'Sem preco com desconto', 'P', 'N', 4, null, 0, 10, null, null),
    (48, '\\"', 'Barra e aspas', 'P', 'N', 4, 4, 0, 0, null, null),
    (49, '\\":x', 'Barra aspas dois pontos', 'P', 'N', 4, 5, 0, 0, null, null),
    (50, '":x', 'Aspas dois pontos', 'P', 'N', 4, 6, 0, 0, null, null),
    (1234, '2012340000006', 'Picanha kg', 'P', 'N', 4, 69.9, 0, 0, null, null),
    (1235, '2012350000003', 'Regra kg', 'P', 'N', 4, 40, 0, 0, null, null),
    (1236, '2012340050001', 'Picanha bandeja', 'P', 'N', 4, 35, 0, 0, null, null),
    (1237, null, 'Sem barras kg', 'P', 'N', 4, 12, 0, 0, null, null);
insert into barras (barras, produto_id, apagado) values
    ('600', 6, 'N'), ('700', 6, 'S'), ('710', 6, null), ('800', 2, 'N'), ('3001', 30, 'N'),
    ('789', 6, 'N'), ('2301', 23, 'N'), ('2401', 24, 'N');
update produto set preco_cmp_un = 12.3456 where produto_id = 25;
insert into precosfilial (filial_id, produto_id, preco, preco_promo, desc_vista, apagado) values
    (1, 9, 12, 0, 0, 'N'), (2, 9, 99, 0, 0, 'N'), (1, 10, 0, null, null, 'N'),
    (1, 11, 15, 0, 0, 'S'), (1, 1, 30, null, null, null),
    (1, 17, 0, 7, 0, 'N'), (1, 18, 0, 7, 0, 'N'), (1, 19, 0, 0, 20, 'N');
)";

// Members are built in declaration order: db comes before conexao, which takes its parameters, and
// priceQuery comes last because it holds references to the others.
class PriceQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.loadSchema();
        db.run(kStore);
        // The data module's database parameters are overwritten with the test database's before
        // its query is bound to conexao.
        dmGerente.bancodeDados().parameters() = db.parameters();
        dmGerente.bindQDSP(conexao);
        // In kStore, branch 1's default table is 5. Its empresa_tab_desconto row is marked
        // deleted, yet every scan below is expected to leave table 5 in force.
        pricing.setBranch(1);
    }

    // The result of one scan: the answers sent during it, and whether it ended in SilentAbort.
    struct Outcome {
        std::vector<FakePriceAnswers::Sent> sent;
        bool silentAbort = false;
    };

    Outcome scan(const std::string& barcode) { return scan(priceQuery, barcode); }

    // sent is cleared first so it holds only this scan's answers. SilentAbort is caught and
    // recorded, and any other exception reaches the test.
    Outcome scan(PriceQuery& query, const std::string& barcode) {
        answers.sent.clear();
        Outcome outcome;
        try {
            query.ConsultarPreco(7, barcode);
        } catch (const SilentAbort&) {
            outcome.silentAbort = true;
        }
        outcome.sent = answers.sent;
        return outcome;
    }

    test::TestDatabase db;
    Connection conexao{db.parameters()};
    test::FakePrompter prompter;
    TConfigSistemaYOR settings{std::filesystem::path("/nonexistent/sistema_yor.ini")};
    TdmGerente dmGerente{prompter, settings};
    PricingState pricing;
    FakePriceAnswers answers;
    test::FixedClock clock;
    // The pair gives comma decimals and dot thousands: 1234567.891 answers as "1.234.567,89", and
    // 25 less 10% as "22,50".
    PriceQuery priceQuery{conexao, dmGerente, pricing, answers, clock, {",", "."}};
};

TEST_F(PriceQueryTest, AnswersEveryBarcode) {
    // Arroz has price 25 and desconto 10, so it answers 22,50. Its branch row of 30 with null
    // apagado is not used. "789" is also an additional barcode of Feijao, and the product's own
    // barcode wins.
    const DateTime morning{2026, 3, 10, 10, 0, 0, 0};
    // A promotion is on only strictly between its start day's midnight and its end day's midnight.
    // Promo 1200 answers 10,00 at exactly that midnight and 5,00 one microsecond later.
    const DateTime midnight{2026, 3, 10, 0, 0, 0, 0};
    const DateTime afterMidnight{2026, 3, 10, 0, 0, 0, 1};
    // Promo 1300 ends on the clock's day: it is already over at that day's midnight and at its
    // last instant, but still on one second before midnight. Promo 1400, with no start day, is on;
    // promo 1500, with no end day, is off.
    const DateTime lastInstant{2026, 3, 10, 23, 59, 59, 999999};
    // A promotional price of 0 is skipped, so 1600 takes its 10% off 20 and answers 18,00. Branch
    // promotions use the product's days: 1700 answers 7,00 and 1800 answers 10,00. A branch
    // desc_vista of 20 replaces the product's 50, giving 8,00 for 1900. A branch price of 0 or a
    // deleted branch row falls back to the product price.
    const struct {
        const char* name;
        // Blanks and control characters are trimmed off both ends. A barcode that is empty after
        // trimming answers NOTFOUND.
        std::string barcode;
        DateTime now;
        // Descriptions are cut to 20 characters first and trimmed afterwards. "   Brancos na
        // frente do nome" keeps its three blanks in the cut, giving "Brancos na frente". "Cafe"
        // followed by 16 blanks trims to "Cafe".
        const char* description; // nullptr: the not-found answer
        // Rule prices are rounded to two places: preco_cmp_un 12.3456 at the factory level answers
        // 12,35. A rule whose level price is 0 falls back to the plain price, as 2200 does with
        // 14,00.
        const char* price;
        // True for plain-path answers, found or not. The rule cases, including 2401 with its
        // not-found answer, return normally. 2100's rule sits in table 6, so it takes the plain
        // path. Group 3 is deleted: its rule is skipped through product 30's own barcode but
        // applied through the additional barcode 3001.
        bool silentAbort;
    } cases[] = {
        {"cash discount, branch row with null apagado", "789", morning, "Arroz", "22,50", true},
        {"blanks and controls trimmed", " \r789\n\t", morning, "Arroz", "22,50", true},
        {"deleted product", "100", morning, nullptr, nullptr, true},
        {"null apagado", "400", morning, nullptr, nullptr, true},
        {"tipo I", "500", morning, nullptr, nullptr, true},
        {"additional barcode", "600", morning, "Feijao", "8,50", true},
        {"deleted additional barcode", "700", morning, nullptr, nullptr, true},
        {"additional barcode, null apagado", "710", morning, nullptr, nullptr, true},
        {"additional barcode of a deleted product", "800", morning, nullptr, nullptr, true},
        {"unknown", "999999", morning, nullptr, nullptr, true},
        {"empty after trim", "  ", morning, nullptr, nullptr, true},
        {"branch price", "900", morning, "Filial", "12,00", true},
        {"branch price 0", "1000", morning, "Filial zero", "10,00", true},
        {"deleted branch row", "1100", morning, "Filial apagada", "10,00", true},
        {"promotion today to tomorrow", "1200", morning, "Promo", "5,00", true},
        {"promotion at its first midnight", "1200", midnight, "Promo", "10,00", true},
        {"promotion just after midnight", "1200", afterMidnight, "Promo", "5,00", true},
        {"promotion ending today", "1300", lastInstant, "Promo acaba hoje", "10,00", true},
        {"promotion over at the midnight that starts its last day",
         "1300",
         {2026, 3, 10, 0, 0, 0, 0},
         "Promo acaba hoje",
         "10,00",
         true},
        {"promotion ending today, yesterday",
         "1300",
         {2026, 3, 9, 23, 59, 59, 0},
         "Promo acaba hoje",
         "5,00",
         true},
        {"promotion without start", "1400", morning, "Promo sem inicio", "5,00", true},
        {"promotion without end", "1500", morning, "Promo sem fim", "10,00", true},
        {"current promotion at price 0", "1600", morning, "Promo zero", "18,00", true},
        {"branch promotional price", "1700", morning, "Promo da filial", "7,00", true},
        {"branch promotional price outside", "1800", morning, "Promo filial fora", "10,00", true},
        {"branch cash discount", "1900", morning, "Desconto da filial", "8,00", true},
        {"leading blanks cut first", "4000", morning, "Brancos na frente", "1,00", true},
        {"cut at 20", "4100", morning, "ABCDEFGHIJKLMNOPQRST", "1,00", true},
        {"trailing blanks after the cut", "4200", morning, "Cafe", "1,00", true},
        {"Latin-1 description", "4300", morning,
         "P\xE3o de A\xE7\xFA"
         "car",
         "1.234.567,89", true},
        {"null price under a promotion", "4600", morning, "Sem preco", "7,00", true},
        {"double quote", "\"", morning, "Aspas", "2,00", true},
        {"backslash", "\\", morning, "Barra", "3,00", true},
        {"injection", "\" or \"1\"=\"1", morning, nullptr, nullptr, true},
        {"injection with a backslash", "\\\" or 1=1 -- ", morning, nullptr, nullptr, true},
        {"product rule", "2000", morning, "Regra", "30,00", false},
        {"rule price 0 falls back to the plain price", "2200", morning, "Regra sem preco 2",
         "14,00", false},
        {"rule kept for a deleted product: no description", "2301", morning, "", "5,00", false},
        {"rule kept for a deleted product, price 0: not found", "2401", morning, nullptr, nullptr,
         false},
        {"rule price with four decimals", "2500", morning, "Regra fabrica", "12,35", false},
        {"product rule of another table", "2100", morning, "Regra de outra", "31,00", true},
        {"group rule, deleted group, own barcode", "3000", morning, "Grupo apagado", "40,00", true},
        {"group rule, deleted group, additional barcode", "3001", morning, "Grupo apagado", "40,00",
         false},
    };
    // The clock is set per case, so the promotion bounds are judged at each case's own instant.
    for (const auto& c : cases) {
        clock.time = c.now;
        const Outcome outcome = scan(c.barcode);
        // Every barcode, found or not, gets exactly one answer.
        ASSERT_EQ(outcome.sent.size(), 1u) << c.name;
        const auto& answer = outcome.sent[0];
        EXPECT_EQ(answer.terminal, 7) << c.name;
        if (c.description) {
            EXPECT_EQ(answer.kind, "PRICE") << c.name;
            EXPECT_EQ(answer.description, c.description) << c.name;
            EXPECT_EQ(answer.price, c.price) << c.name;
        } else {
            EXPECT_EQ(answer.kind, "NOTFOUND") << c.name;
        }
        EXPECT_EQ(outcome.silentAbort, c.silentAbort) << c.name;
        // No scan changes the table already in force for branch 1.
        EXPECT_EQ(pricing.FTabelaDesconto(), 5) << c.name;
    }
}

// The statements quote the barcode for the server's mode; a backslash read the other way
// would make a literal end early and a ":x" in it a parameter.
TEST_F(PriceQueryTest, BarcodesWithQuotesBackslashesAndColonsAreFoundInEitherServerMode) {
    const struct {
        const char* barcode;
        const char* description;
    } cases[] = {
        {"\\\"", "Barra e aspas"},
        {"\\\":x", "Barra aspas dois pon"},
        {"\":x", "Aspas dois pontos"},
    };
    // The empty mode lets a backslash escape in literals, and NO_BACKSLASH_ESCAPES makes it plain.
    // Every barcode must be found under both modes.
    for (const char* mode : {"", "NO_BACKSLASH_ESCAPES"}) {
        // The mode is set on conexao, the connection PriceQuery runs its statements on.
        conexao.execute(std::string("set session sql_mode = '") + mode + "'");
        for (const auto& c : cases) {
            const Outcome outcome = scan(c.barcode);
            ASSERT_EQ(outcome.sent.size(), 1u) << mode << ": " << c.barcode;
            EXPECT_EQ(outcome.sent[0].kind, "PRICE") << mode << ": " << c.barcode;
            // The second expectation shows the 20-character cut of "Barra aspas dois pontos".
            EXPECT_EQ(outcome.sent[0].description, c.description) << mode << ": " << c.barcode;
        }
    }
}

TEST_F(PriceQueryTest, DefaultTableIsLookedUpUntilFound) {
    // Branch 2's only row, table 9, is not padrao, so it has no default table.
    pricing.setBranch(2);
    scan("2000");
    // Without a default, the table in force becomes 0, and product 2000's table-5 rule is not
    // applied.
    EXPECT_EQ(pricing.FTabelaDesconto(), 0);
    EXPECT_TRUE(scan("2000").silentAbort) << "table 0 has no rules";

    // The lookup runs again on the next scan because none has been found yet. It now finds table
    // 6, whose product rule for 2100 takes the rule path.
    db.run("insert into empresa_tab_desconto (tabela_desconto_id, empresa_id, filial_id, padrao)"
           " values (6, 0, 2, 'S')");
    EXPECT_FALSE(scan("2100").silentAbort) << "the rule of table 6";
    EXPECT_EQ(pricing.FTabelaDesconto(), 6);

    // Once a table is found, it is kept: later changes to the default row do not reach this
    // PricingState.
    db.run("update empresa_tab_desconto set tabela_desconto_id = 5 where filial_id = 2");
    EXPECT_FALSE(scan("2100").silentAbort) << "table 6 stays in force";
    EXPECT_EQ(pricing.FTabelaDesconto(), 6);
}

TEST_F(PriceQueryTest, TellsTheLogWhichPathAnswered) {
    scan("789");
    // The plain path logs just "plain".
    EXPECT_EQ(answers.takePath(), "plain");
    scan("2000");
    // The rule path logs the rule's origin followed by its explanation text.
    EXPECT_EQ(answers.takePath(),
              "rule (product): Praticando Preço 1 do produto.\r\nNão há desconto definido para "
              "este produto ou grupo");
    scan("2200");
    // A rule whose level price is not positive appends the fallback note to its explanation.
    EXPECT_EQ(answers.takePath(),
              "rule (product): Praticando Preço 2 do produto.\r\nNão há desconto definido para "
              "este produto ou grupo; no positive price, plain price");
}

TEST_F(PriceQueryTest, FailureEndsTheScanWithoutAnswerAndTheNextStartsAfresh) {
    // With table 5 chosen beforehand, a failing scan must leave the choice as it was.
    pricing.chooseTable(5, "");
    const struct {
        const char* name;
        const char* barcode;
        const char* breakIt;
        const char* repair;
    } cases[] = {
        {"null price", "4700", "", ""},
        {"statement rejected", "789", "rename table precosfilial to precos_velhos",
         "rename table precos_velhos to precosfilial"},
    };
    // Product 4700 fails while converting its null price. Renaming precosfilial makes the
    // branch-price statement fail on the server, and the table is renamed back before the next
    // scan.
    for (const auto& c : cases) {
        if (*c.breakIt)
            db.run(c.breakIt);
        answers.sent.clear();
        // Error is caught here for both failures, so ConversionError and the database failure both
        // derive from it.
        EXPECT_THROW(priceQuery.ConsultarPreco(7, c.barcode), Error) << c.name;
        EXPECT_TRUE(answers.sent.empty()) << c.name;
        EXPECT_EQ(pricing.FTabelaDesconto(), 5) << c.name;
        if (*c.repair)
            db.run(c.repair);
        // A scan after a failure must answer normally on the same PriceQuery.
        const Outcome next = scan("600");
        ASSERT_EQ(next.sent.size(), 1u) << c.name;
        EXPECT_EQ(next.sent[0].description, "Feijao") << c.name;
    }
}

// Weighed items: 1234 and 1235 (under a product rule) by their own barcodes 20CCCCC000000C,
// 1236 whose own barcode is a label of 1234's code, 1237 without a barcode of its own.
TEST_F(PriceQueryTest, ScaleLabelsAreAnsweredAsTheirProductsOwnBarcodes) {
    // Prefixes 20 and 21, code at positions 2 to 6 counted from 1, looked up by barras.
    // "2012340012993" gives code 01234 and value 001299. It answers as product 1234, whose own
    // barcode 2012340000006 carries the same code with a zero value. The code includes the
    // prefix's second digit, so "21…" gives 11234 and finds nothing.
    PriceQuery byBarcode{conexao,
                         dmGerente,
                         pricing,
                         answers,
                         clock,
                         {",", "."},
                         parseScaleLabelLayout("20, 21", "2-6", "barras")};
    // The same positions, but the code is read as a produto_id. 00006 finds Feijao here, while the
    // barras layout finds nothing for it.
    PriceQuery byId{conexao,
                    dmGerente,
                    pricing,
                    answers,
                    clock,
                    {",", "."},
                    parseScaleLabelLayout("2", "2-6", "produto_id")};
    // A barcode that is itself a product's own barcode is answered directly, with no label in the
    // path. A wrong check digit is logged as invalid and then looked up plainly. An unconfigured
    // prefix, or 12 or 14 digits, is not read as a label.
    const struct {
        const char* name;
        PriceQuery& query;
        const char* barcode;
        const char* description; // nullptr: the not-found answer
        const char* price;
        bool silentAbort;
        // The expected log text: the label part comes first when the barcode is read as a label,
        // followed by the path that answered.
        const char* path;
    } cases[] = {
        {"no layout", priceQuery, "2012340012993", nullptr, nullptr, true, "plain"},
        {"own barcode", byBarcode, "2012340012993", "Picanha kg", "69,90", true,
         "label code 01234 value 001299, plain"},
        {"own barcode, the second prefix", byBarcode, "2112340012990", nullptr, nullptr, true,
         "label code 11234 value 001299, plain"},
        {"own barcode, product under a rule", byBarcode, "2012350007507", "Regra kg", "40,00",
         false,
         "label code 01235 value 000750, rule (product): Praticando Preço 1 do produto.\r\nNão há "
         "desconto definido para este produto ou grupo"},
        {"own barcode, no product of the code", byBarcode, "2000060012997", nullptr, nullptr, true,
         "label code 00006 value 001299, plain"},
        {"a label that is a product's barcode", byBarcode, "2012340050001", "Picanha bandeja",
         "35,00", true, "plain"},
        {"wrong check digit", byBarcode, "2012340012994", nullptr, nullptr, true,
         "invalid label code 01234 value 001299 (wrong check digit), plain"},
        {"prefix not configured", byBarcode, "2212340012997", nullptr, nullptr, true, "plain"},
        {"12 digits", byBarcode, "201234001299", nullptr, nullptr, true, "plain"},
        {"14 digits", byBarcode, "20123400129930", nullptr, nullptr, true, "plain"},
        {"blanks around a label", byBarcode, " 2012340012993\r", "Picanha kg", "69,90", true,
         "label code 01234 value 001299, plain"},
        {"product id", byId, "2012340012993", "Picanha kg", "69,90", true,
         "label code 01234 value 001299, plain"},
        {"product id, its own barcode not a label", byId, "2000060012997", "Feijao", "8,50", true,
         "label code 00006 value 001299, plain"},
        {"product id under a rule", byId, "2000200012993", "Regra", "30,00", false,
         "label code 00020 value 001299, rule (product): Praticando Preço 1 do produto.\r\nNão há "
         "desconto definido para este produto ou grupo"},
        {"product id of a deleted product", byId, "2000020012999", nullptr, nullptr, true,
         "label code 00002 value 001299, plain"},
        {"product id without a barcode of its own", byId, "2012370012994", nullptr, nullptr, true,
         "label code 01237 value 001299, plain"},
        {"product id 0", byId, "2000000000008", nullptr, nullptr, true,
         "label code 00000 value 000000, plain"},
    };
    // Through produto_id, a deleted product, a product without its own barcode, and id 0 each
    // answer NOTFOUND.
    for (const auto& c : cases) {
        const Outcome outcome = scan(c.query, c.barcode);
        ASSERT_EQ(outcome.sent.size(), 1u) << c.name;
        if (c.description) {
            EXPECT_EQ(outcome.sent[0].kind, "PRICE") << c.name;
            EXPECT_EQ(outcome.sent[0].description, c.description) << c.name;
            EXPECT_EQ(outcome.sent[0].price, c.price) << c.name;
        } else {
            EXPECT_EQ(outcome.sent[0].kind, "NOTFOUND") << c.name;
        }
        EXPECT_EQ(outcome.silentAbort, c.silentAbort) << c.name;
        EXPECT_EQ(answers.takePath(), c.path) << c.name;
    }
}

TEST_F(PriceQueryTest, NullPriceIsAConversionError) {
    // Product 4700 has a null preco_vnd and a 10% cash discount. The failure must be this specific
    // error type.
    EXPECT_THROW(priceQuery.ConsultarPreco(7, "4700"), ConversionError);
}

} // namespace
} // namespace precivox
