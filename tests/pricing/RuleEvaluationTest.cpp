/*
 * Runs TCondicaoPagto::CalcularPreco for product 100 against one rule row per case. It checks the
 * final and base prices, the discount percentage and amount, the explanation text and the rule's
 * origin. evaluate rewrites produto, filial, descqtde and precosfilial, then opens QPesquisaProd
 * on a literal select shaped as the price query's row, and only then builds the engine on that
 * query. The cases cover price levels, surcharges, automatic, promotional, cash, quantity and
 * lowest-price discounts, group rules and zero divisors.
 */
#include "Errors.h"
#include "PriceText.h"
#include "RuleEngineFixture.h"
#include "TCondicaoPagto.h"

namespace precivox {
namespace {

Currency money(const char* amount) {
    // Expected amounts are built from exact decimal text such as "9.50".
    return Currency::fromDecimalText(amount);
}

// One rule row as the price query would hand it over, a product with its prices, and
// what the evaluation must make of them.
struct EvaluationCase {
    const char* name;
    const char* descPromo;     // the branch's flag
    const char* prices;        // produto: preco_vnd, preco_cmp_un, preco_pro, desconto
    const char* promotionDays; // dtiniciopromocao, valid_pro
    // Split on commas with getline and spliced into the select as written, so NULL and negatives
    // reach the row unchanged.
    const char* rule;          // pratica_preco, acrescimo, desconto
    const char* allows;        // letters: P promotion, Q quantity, A cash, M lowest price
    // Rows belong to product 100. An empty string inserts no tiers.
    const char* tiers;         // descqtde rows (qtde, desconto, apagado) or ""
    // Expected PrecoFinal, PrecoBase, PercDesconto and ValorDesconto, as decimal text read through
    // money().
    const char *final, *base, *percentage, *discount;
    // Expected Mensagem, whose lines are joined with CRLF.
    std::string message;
    // The branch's own row (precosfilial): preco2, preco_promo, inicio_promocao,
    // final_promocao; or none.
    const char* branch = "";
};

// The level-1 heading. Other levels name their own price, such as Preço 2 or Preço Fábrica.
const std::string head1 = "Praticando Preço 1 do produto.";
const std::string crlf = "\r\n";
const std::string noDiscount = "Não há desconto definido para este produto ou grupo";
// Appended when the lowest-price rule picks a candidate. With nothing to pick, the message is the
// heading and a bare CRLF.
const std::string lowest = crlf + "Praticando menor preço possível do produto.";
const std::string promotion = "Praticando Preço Promocional\r\nRegra do Produto na tabela de "
                              "desconto\r\nOrigem Promoção: Cad. Produto";
const std::string branchPromotion = "Praticando Preço Promocional\r\nRegra do Produto na tabela "
                                    "de desconto\r\nOrigem Promoção: Preço Filial";
const std::string cash = "Aplicando desconto à vista do cad. produto.\r\nRegra do Produto na "
                         "tabela de desconto";
// The promotion runs from yesterday to tomorrow; expired ended yesterday after nine days.
const std::string current = "CURRENT_DATE - INTERVAL 1 DAY, CURRENT_DATE + INTERVAL 1 DAY";
const std::string expired = "CURRENT_DATE - INTERVAL 9 DAY, CURRENT_DATE - INTERVAL 1 DAY";
// The server compares the promotion's days with both bounds included.
const std::string startsToday = "CURRENT_DATE, CURRENT_DATE + INTERVAL 1 DAY";
const std::string endsToday = "CURRENT_DATE - INTERVAL 1 DAY, CURRENT_DATE";

struct RuleEvaluation : test::RuleEngineFixture {
    // The product is always 100 in group 10. ruleProduct and ruleGroup only set the ids in the
    // rule row, so 999 with group 10 makes a group rule, and 999 with group 11 matches nothing.
    TRegraDesconto evaluate(const EvaluationCase& c, const std::string& ruleProduct = "100",
                            const std::string& ruleGroup = "0") {
        // Rows from earlier cases are deleted first, so each case sees only its own branch,
        // product, tiers and branch price.
        database.run("DELETE FROM produto; DELETE FROM filial; DELETE FROM descqtde;"
                     "DELETE FROM precosfilial;"
                     "INSERT INTO filial (filial_id, desc_promo) VALUES (1, '" +
                     std::string(c.descPromo) +
                     "');"
                     "INSERT INTO produto (produto_id, barras, descricao, grupo_id, preco_vnd, "
                     "preco_cmp_un, preco_pro, desconto, dtiniciopromocao, valid_pro) VALUES "
                     "(100, '7890000000100', 'ITEM', 10, " +
                     c.prices + ", " + c.promotionDays + ")");
        if (*c.branch)
            database.run(std::string("INSERT INTO precosfilial (filial_id, produto_id, preco2, "
                                     "preco_promo, inicio_promocao, final_promocao, apagado) "
                                     "VALUES (1, 100, ") +
                         c.branch + ", 'N')");
        if (*c.tiers)
            database.run(std::string("INSERT INTO descqtde (produto_id, qtde, desconto, apagado) "
                                     "VALUES ") +
                         c.tiers);
        std::string allows = c.allows;
        // A letter present in allows turns its permission column on with 'S'; an absent letter
        // gives 'N'.
        auto flag = [&](char letter) {
            return allows.find(letter) != std::string::npos ? "'S'" : "'N'";
        };
        std::istringstream rule(c.rule);
        std::string level, surcharge, automatic;
        std::getline(rule, level, ',');
        std::getline(rule, surcharge, ',');
        std::getline(rule, automatic, ',');
        // The rule's amounts are cast to decimal(15,4). desconto_maximo is 0 and bloqueia_desc is
        // 'N' in every case, so neither limits a discount here.
        QPesquisaProd.setSql("select 'ITEM' descricao, " + ruleProduct + " produto_id, " +
                             ruleGroup + " grupo_id, " + level + " pratica_preco, cast(" +
                             surcharge + " as decimal(15,4)) acrescimo, cast(" + automatic +
                             " as decimal(15,4)) desconto, cast(0 as decimal(15,4)) "
                             "desconto_maximo, 'N' bloqueia_desc, " +
                             flag('P') + " permite_promocao, " + flag('Q') +
                             " permite_desc_qtde, " + flag('A') + " permite_desc_avista, " +
                             flag('M') +
                             " pratica_menor_preco, 1 empresa_id, 1 "
                             "formapgto_tipospgto_id");
        QPesquisaProd.open();
        // Company 1, branch 1 and payment link 1, with comma decimals. This is why the surcharge
        // message reads "10,00%".
        TCondicaoPagto engine({dmGerente, QPesquisaProd, QTemp2, 1, {",", "."}}, 1, 1, 1);
        TRegraDesconto regra;
        engine.CalcularPreco(100, 1, regra);
        return regra;
    }
};

TEST_F(RuleEvaluation, PricesEachCandidateAndExplainsIt) {
    const std::string separator = ","; // as the engine is given it
    // Worked values: 10 with a 5% automatic discount gives 9.50 and 0.50, and a 10% surcharge
    // raises base and final to 11.00. A promotion at 8 is reported as 20% and 2.00 off a base of
    // 10 only when desc_promo is 'S'; otherwise the base drops to 8 and no discount is reported.
    const EvaluationCase cases[] = {
        {"automatic discount", "N", "10, 0, 0, 0", current.c_str(), "1, 0, 5", "", "", "9.50",
         "10.00", "5", "0.50",
         head1 + crlf + "Aplicando Desc. Automático do Produto na tabela de descontos"},
        {"surcharge and no candidate", "N", "10, 0, 0, 0", current.c_str(), "1, 10, 0", "", "",
         "11.00", "11.00", "0", "0",
         head1 + " Com Acréscimo de: 10" + separator + "00%" + crlf + noDiscount},
        {"promotion, branch does not report it as a discount", "N", "10, 0, 8, 0", current.c_str(),
         "1, 0, 0", "P", "", "8.00", "8.00", "0", "0", promotion},
        {"promotion reported as a discount", "S", "10, 0, 8, 0", current.c_str(), "1, 0, 0", "P",
         "", "8.00", "10.00", "20", "2.00", promotion},
        {"expired promotion", "S", "10, 0, 8, 0", expired.c_str(), "1, 0, 0", "P", "", "10.00",
         "10.00", "0", "0", head1 + crlf + noDiscount},
        // A tier of quantity 0 would divide by zero: the quantity discount must not run.
        {"a promotion wins over cheaper candidates without the lowest-price rule", "S",
         "10, 0, 9, 15", current.c_str(), "1, 0, 30", "PQA", "(100, 0, 10, 'N')", "9.00", "10.00",
         "10", "1.00", promotion},
        {"lowest price takes the cash discount", "S", "10, 0, 9, 15", current.c_str(), "1, 0, 0",
         "PAM", "", "8.50", "10.00", "15", "1.50", head1 + crlf + cash + lowest},
        {"lowest price tie goes to the promotion", "S", "10, 0, 8.5, 15", current.c_str(),
         "1, 0, 0", "PAM", "", "8.50", "10.00", "15", "1.50", promotion + lowest},
        {"lowest price with nothing that applies", "N", "10, 0, 0, 0", current.c_str(), "1, 0, 0",
         "PAM", "", "10.00", "10.00", "0", "0", head1 + crlf},
        {"factory level", "N", "10, 6, 0, 0", current.c_str(), "10, 0, 0", "", "", "6.00", "10.00",
         "40", "4.00", "Praticando Preço Fábrica do produto." + crlf + noDiscount},
        {"promotion above the price reports no discount", "S", "10, 0, 12, 0", current.c_str(),
         "1, 0, 0", "P", "", "12.00", "10.00", "0", "0", promotion},
        {"null level is level 1", "N", "10, 0, 0, 0", current.c_str(), "NULL, 0, 0", "", "",
         "10.00", "10.00", "0", "0", head1 + crlf + noDiscount},
        {"negative surcharge and discount are none", "N", "10, 0, 0, 0", current.c_str(),
         "1, -5, -5", "", "", "10.00", "10.00", "0", "0", head1 + crlf + noDiscount},
        {"quantity tiers without one for a single unit still explain the price", "N", "10, 0, 0, 5",
         current.c_str(), "1, 0, 0", "QA", "(100, 3, 10, 'N'), (100, 6, 20, 'N')", "10.00", "10.00",
         "0", "0", head1 + crlf + "Aplicando Desconto por quantidade - Cadastro do Produto"},
        {"promotion that starts today", "N", "10, 0, 8, 0", startsToday.c_str(), "1, 0, 0", "P", "",
         "8.00", "8.00", "0", "0", promotion},
        {"promotion that ends today", "N", "10, 0, 8, 0", endsToday.c_str(), "1, 0, 0", "P", "",
         "8.00", "8.00", "0", "0", promotion},
        {"the branch's promotion wins over the product's", "S", "10, 0, 8, 0", current.c_str(),
         "1, 0, 0", "P", "", "7.00", "10.00", "30", "3.00", branchPromotion,
         "0, 7, CURRENT_DATE, CURRENT_DATE"},
        {"the branch's expired promotion leaves the product's", "N", "10, 0, 8, 0", current.c_str(),
         "1, 0, 0", "P", "", "8.00", "8.00", "0", "0", promotion,
         "0, 7, CURRENT_DATE - INTERVAL 9 DAY, CURRENT_DATE - INTERVAL 1 DAY"},
        {"level 2 from the branch's row", "N", "10, 0, 0, 0", current.c_str(), "2, 0, 0", "", "",
         "12.00", "12.00", "0", "0", "Praticando Preço 2 do produto." + crlf + noDiscount,
         "12, 0, NULL, NULL"},
    };
    // Lowest price compares the promotion at 9 with a 15% cash discount (8.50) and takes 8.50; on
    // a tie, the promotion wins. The factory level prices preco_cmp_un 6 against level-1 price 10,
    // giving 40% and 4.00. Tiers for 3 and 6 units leave 10.00 with the quantity text and skip the
    // 5% cash discount.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRegraDesconto regra = evaluate(c);
        EXPECT_EQ(regra.PrecoFinal, money(c.final));
        EXPECT_EQ(regra.PrecoBase, money(c.base));
        EXPECT_EQ(regra.PercDesconto, money(c.percentage));
        EXPECT_EQ(regra.ValorDesconto, money(c.discount));
        EXPECT_EQ(regra.Mensagem, c.message);
        // Every case here is a product rule, because ruleProduct defaults to 100.
        EXPECT_EQ(regra.Origem, orProduto);
    }
}

TEST_F(RuleEvaluation, FindsTheRuleByGroupOrFallsBackToLevelOne) {
    // A level-2 rule with a 5% automatic discount, on a product priced 10.
    EvaluationCase c{"", "N", "10, 0, 0, 0", current.c_str(), "2, 0, 5", "", "", "", "", "",
                     "", ""};
    // The product ids differ, but group 10 is the product's group, so the rule is taken as a group
    // rule and its message names the group.
    TRegraDesconto byGroup = evaluate(c, "999", "10");
    EXPECT_EQ(byGroup.Origem, orGrupo);
    EXPECT_EQ(byGroup.Mensagem, "Praticando Preço 2 do produto." + crlf +
                                    "Aplicando Desc. Automático do Grupo na tabela de descontos");

    // Neither id matches, so level 1 applies at 10.00. The level-2 setting and the 5% are not
    // used.
    TRegraDesconto none = evaluate(c, "999", "11");
    EXPECT_EQ(none.Origem, orSemRegra);
    EXPECT_EQ(none.PrecoFinal, money("10.00"));
    EXPECT_EQ(none.Mensagem, head1 + crlf +
                                 "Praticando preço 1, não há desconto definido para este "
                                 "produto ou grupo");
}

TEST_F(RuleEvaluation, ZeroDivisorsRaiseAnArithmeticError) {
    // Each case leaves a divisor at 0: the level price under a promotion, the level-1 price under
    // the factory level, or the largest tier's quantity.
    const EvaluationCase cases[] = {
        {"promotion while the level price is 0", "N", "0, 0, 8, 0", current.c_str(), "1, 0, 0", "P",
         "", "", "", "", "", ""},
        {"factory level with a level-1 price of 0", "N", "0, 6, 0, 0", current.c_str(), "10, 0, 0",
         "", "", "", "", "", "", ""},
        {"largest tier quantity of 0", "N", "10, 0, 0, 0", current.c_str(), "1, 0, 0", "Q",
         "(100, 0, 10, 'N')", "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The zero divisor surfaces as ArithmeticError rather than as a price.
        EXPECT_THROW(evaluate(c), ArithmeticError);
    }
}

} // namespace
} // namespace precivox
