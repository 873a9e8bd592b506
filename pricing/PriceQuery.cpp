/*
 * Prices one scanned barcode for one terminal. ConsultarPreco trims the barcode, loads the
 * branch's default table while none is chosen, and tries four discount-rule look-ups. A hit is
 * priced by the TCondicaoPagto engine; otherwise the product is identified by barcode and priced
 * plainly from produto and precosfilial. With a scale-label layout, a barcode that names no
 * product is decoded as a label and the barcode it names is tried the same way. QPesquisaProd and
 * QTemp pass between steps, so each step leaves them open or closed as the next one expects.
 */
#include "PriceQuery.h"

#include "Errors.h"
#include "TCondicaoPagto.h"

#include <array>
#include <string_view>

namespace precivox {

namespace {

constexpr size_t kDescriptionLength = 20;

// Blanks and control characters: every byte up to 32. Latin-1 letters are above 127
// and must survive, hence unsigned.
std::string trimControl(std::string_view text) {
    auto kept = [](char c) { return static_cast<unsigned char>(c) > 32; };
    // Only the ends are trimmed; inner blanks stay. Example: "\t7891 \r\n" gives "7891", and a
    // text of only blanks gives an empty string.
    size_t begin = 0, end = text.size();
    while (begin < end && !kept(text[begin]))
        ++begin;
    while (end > begin && !kept(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

// What a terminal shows of a description: its first twenty characters, then trimmed, so
// that leading blanks cost characters of the twenty.
std::string terminalDescription(std::string_view descricao) {
    // A description shorter than twenty characters is taken whole. Example: two blanks, "ARROZ
    // TIPO 1 5KG", two blanks and more text keep only those sixteen visible characters, since the
    // cut at twenty falls on the trailing blanks.
    return trimControl(descricao.substr(0, kDescriptionLength));
}

// Where the cash discount or the plain price needs the value, null is no number.
double requiredFloat(const Field& field) {
    // Throws rather than reading null as zero, so answerPrice leaves without sending a price for a
    // product with no regular price.
    if (field.isNull())
        throw ConversionError("Could not convert variant of type (Null) into type (Double)");
    return field.asFloat();
}

bool greaterThanZero(const Field& field) {
    // Null, zero and negative values all count as absent, so answerPrice moves on to its next
    // case.
    return !field.isNull() && field.asFloat() > 0;
}

// The select and from lines of the product rule look-ups.
void addProductRuleColumns(Query& query) {
    // Both product look-ups share these columns; answerRulePath reads produto_id, empresa_id,
    // formapgto_tipospgto_id and descricao from them by name.
    query.addSql(" select produto.descricao, prod_tabela_desconto.produto_id, "
                 "prod_tabela_desconto.tabela_desconto_id, ");
    query.addSql(" prod_tabela_desconto.bloqueia_desc, prod_tabela_desconto.permite_promocao, "
                 "prod_tabela_desconto.pratica_preco, prod_tabela_desconto.acrescimo, ");
    query.addSql(" prod_tabela_desconto.desconto, prod_tabela_desconto.desconto_maximo, "
                 "prod_tabela_desconto.permite_desc_qtde, ");
    query.addSql(" prod_tabela_desconto.permite_desc_avista, "
                 "prod_tabela_desconto.pratica_menor_preco, empresa_tab_desconto.empresa_id, "
                 "empresa_tab_desconto.formapgto_tipospgto_id ");
    query.addSql(" from prod_tabela_desconto ");
}

// The select, from and group join lines of the group rule look-ups.
void addGroupRuleColumns(Query& query) {
    // Selects produto.produto_id so the column is named produto_id, as in the product look-ups.
    // The grupo join is added here, ahead of each look-up's own joins, because the third look-up's
    // produto join refers to grupo.grupo_id.
    query.addSql(" select produto.descricao, produto.produto_id, grupo_tabela_desconto.grupo_id, "
                 "grupo_tabela_desconto.tabela_desconto_id, ");
    query.addSql(" grupo_tabela_desconto.bloqueia_desc, grupo_tabela_desconto.permite_promocao, "
                 "grupo_tabela_desconto.pratica_preco, grupo_tabela_desconto.acrescimo, ");
    query.addSql(" grupo_tabela_desconto.desconto, grupo_tabela_desconto.desconto_maximo, "
                 "grupo_tabela_desconto.permite_desc_qtde, ");
    query.addSql(" grupo_tabela_desconto.permite_desc_avista, "
                 "grupo_tabela_desconto.pratica_menor_preco, empresa_tab_desconto.empresa_id, "
                 "empresa_tab_desconto.formapgto_tipospgto_id ");
    query.addSql(" from grupo_tabela_desconto ");
    query.addSql(
        R"( left join grupo on (grupo.grupo_id = grupo_tabela_desconto.grupo_id and grupo.apagado <> "S"))");
}

// These are left joins, but the barcode test lastLine appends compares produto.barras or
// barras.barras, so a rule row without a joined row holding the barcode never matches.
constexpr std::string_view kProductJoin =
    R"( left join produto on (produto.produto_id = prod_tabela_desconto.produto_id and produto.tipo <> "I" and produto.apagado <> "S"))";
constexpr std::string_view kProductRuleTableJoin =
    R"( left join empresa_tab_desconto on (empresa_tab_desconto.tabela_desconto_id = prod_tabela_desconto.tabela_desconto_id and empresa_tab_desconto.apagado <> "S"))";
constexpr std::string_view kProductRuleWhere =
    R"( where prod_tabela_desconto.apagado <> "S" and prod_tabela_desconto.tabela_desconto_id = )";
constexpr std::string_view kGroupRuleTableJoin =
    R"( left join empresa_tab_desconto on (empresa_tab_desconto.tabela_desconto_id = grupo_tabela_desconto.tabela_desconto_id and empresa_tab_desconto.apagado <> "S"))";
constexpr std::string_view kGroupRuleWhere =
    R"( where grupo_tabela_desconto.apagado <> "S" and grupo_tabela_desconto.tabela_desconto_id = )";
constexpr std::string_view kOwnBarcode = R"( and produto.barras = ")";
constexpr std::string_view kAdditionalBarcode = R"( and barras.barras = ")";

// One way of finding the rule of a scanned barcode: its statement's lines after the
// select and from lines, the barcode compared last.
struct RuleLookup {
    void (*addColumns)(Query&);
    // Appended in array order after addColumns; a look-up with fewer than three joins leaves the
    // rest as empty views.
    std::array<std::string_view, 3> joins; // empty ones are left out
    std::string_view where;
    std::string_view barcodePiece;
};

// In the order they are tried: product rules before group rules, each by the product's
// own barcode before the additional barcodes.
constexpr RuleLookup kRuleLookups[] = {
    {addProductRuleColumns, {kProductJoin, kProductRuleTableJoin}, kProductRuleWhere, kOwnBarcode},
    {addProductRuleColumns,
     {R"( left join barras on (barras.produto_id = prod_tabela_desconto.produto_id and barras.apagado <> "S"))",
      kProductJoin, kProductRuleTableJoin},
     kProductRuleWhere,
     kAdditionalBarcode},
    {addGroupRuleColumns,
     {R"( left join produto on (produto.grupo_id = grupo.grupo_id and produto.tipo <> "I" and produto.apagado <> "S"))",
      kGroupRuleTableJoin},
     kGroupRuleWhere,
     kOwnBarcode},
    {addGroupRuleColumns,
     {R"( left join produto on (produto.grupo_id = grupo_tabela_desconto.grupo_id and produto.tipo <> "I" and produto.apagado <> "S"))",
      R"( left join barras on (barras.produto_id = produto.produto_id and barras.apagado <> "S"))",
      kGroupRuleTableJoin},
     kGroupRuleWhere,
     kAdditionalBarcode},
};

// Example: the first look-up with table 3 and barcode 789 gives ` where
// prod_tabela_desconto.apagado <> "S" and prod_tabela_desconto.tabela_desconto_id = 3 and
// produto.barras = "789"`.
std::string lastLine(const RuleLookup& lookup, int32_t table, const std::string& quotedBarcode) {
    std::string line(lookup.where);
    line += std::to_string(table);
    line += lookup.barcodePiece;
    line += quotedBarcode;
    line += '"';
    return line;
}

} // namespace

// CONEXAO is declared before the three queries, so it is bound before they are built on it; every
// referenced object must outlive this one.
PriceQuery::PriceQuery(Connection& CONEXAO, TdmGerente& dmGerente, PricingState& pricing,
                       PriceAnswers& answers, const Clock& clock, NumberSeparators separators,
                       std::optional<ScaleLabelLayout> scaleLabels)
    : CONEXAO(CONEXAO), dmGerente_(dmGerente), pricing_(pricing), answers_(answers), clock_(clock),
      separators_(std::move(separators)), scaleLabels_(std::move(scaleLabels)) {}

void PriceQuery::ConsultarPreco(int32_t terminal, const std::string& barcode) {
    // Control bytes around the barcode are stripped before it reaches any statement or the label
    // reader.
    const std::string scanned = trimControl(barcode);

    // When the branch has no default either, the rule look-ups run against table 0, and this
    // look-up is repeated on every scan while the table stays 0.
    if (pricing_.FTabelaDesconto() == 0)
        findDefaultTable();

    Answered answered = answerBarcode(terminal, scanned);
    // Only a barcode that names no product is read as a label, so that a product whose
    // own barcode looks like one keeps its answer.
    if (answered == Answered::notYet && scaleLabels_)
        answered = answerScaleLabel(terminal, scanned);
    // Reached only when neither the barcode nor a scale label led to a product; in every other
    // case answerBarcode has already sent an answer.
    if (answered == Answered::notYet)
        answers_.sendNotFound(terminal);
    // A not-found answer therefore ends with SilentAbort too, like a plain price.
    if (answered != Answered::byRule)
        throw SilentAbort();
}

PriceQuery::Answered PriceQuery::answerBarcode(int32_t terminal, const std::string& barcode) {
    // The barcode only ever stands inside a double-quoted literal, escaped for the server.
    const std::string quotedBarcode = CONEXAO.escape(barcode);
    // Rules are tried first, so a barcode with a rule in the chosen table never goes straight to
    // the plain price.
    if (findRule(quotedBarcode)) {
        answerRulePath(terminal);
        return Answered::byRule;
    }
    const std::optional<int32_t> produtoId = identifyProduct(quotedBarcode);
    // identifyProduct leaves QTemp open whether or not it found a row; it is closed here in both
    // cases.
    QTemp.close();
    if (!produtoId)
        return Answered::notYet;
    QPesquisaProd.close();
    answerPrice(terminal, *produtoId);
    return Answered::plainly;
}

PriceQuery::Answered PriceQuery::answerScaleLabel(int32_t terminal, const std::string& barcode) {
    // A barcode that does not fit the layout is left for the not-found answer.
    const std::optional<ScaleLabel> label = readScaleLabel(*scaleLabels_, barcode);
    if (!label)
        return Answered::notYet;
    const std::string digits = "label code " + label->code + " value " + label->value;
    // A wrong check digit is noted with the prefix "invalid" and answered as not found, without
    // any database look-up.
    if (!label->checkDigitValid) {
        answers_.noteLabel("invalid " + digits + " (wrong check digit)");
        return Answered::notYet;
    }
    answers_.noteLabel(digits);
    const std::optional<std::string> own = barcodeNamedByLabel(barcode, *label);
    if (!own)
        return Answered::notYet;
    // The named barcode goes through answerBarcode, which escapes it and never decodes labels, so
    // one label cannot lead on to another.
    return answerBarcode(terminal, *own);
}

// By the layout's Busca: the product's own barcode by the scales' convention, or the one
// of the product whose id the code is. A product without a barcode of its own gives
// nothing, since its answer is the one its own barcode would get.
std::optional<std::string> PriceQuery::barcodeNamedByLabel(const std::string& barcode,
                                                           const ScaleLabel& label) {
    // The ownBarcode layout takes the barcode from ownBarcodeOfLabel; any other lookup goes
    // through the product id the code gives.
    if (scaleLabels_->lookup == ScaleLabelLayout::Lookup::ownBarcode)
        return ownBarcodeOfLabel(*scaleLabels_, barcode);
    const std::optional<int32_t> produtoId = productIdOfCode(label.code);
    if (!produtoId)
        return std::nullopt;
    Query& query = QTemp;
    query.setSql(
        R"(select barras from produto where apagado <> "S" and tipo <> "I" and produto_id = )" +
        std::to_string(*produtoId));
    query.open();
    std::optional<std::string> own;
    // A missing row or a null barras gives nothing; the value is trimmed so that an all-blank
    // barras is caught by the empty check below.
    if (!query.isEmpty() && !query.fieldByName("barras").isNull())
        own = trimControl(query.fieldByName("barras").asString());
    query.close();
    if (own && own->empty())
        return std::nullopt;
    return own;
}

void PriceQuery::findDefaultTable() {
    // The default is remembered only when the branch has one; otherwise PricingState is left as it
    // was.
    if (const auto table = branchDefaultTable())
        pricing_.rememberBranchDefault(*table);
}

std::optional<int32_t> PriceQuery::branchDefaultTable() {
    Query& query = QTemp;
    // Example: branch 2 reads rows with empresa_id 0, filial_id 2 and padrao "S"; if several
    // match, the row the query stands on after open is taken.
    query.setSql("select * from empresa_tab_desconto where empresa_id = 0 and filial_id = " +
                 std::to_string(pricing_.FCodLogica()) + R"( and padrao = "S")");
    query.open();
    std::optional<int32_t> table;
    if (!query.isEmpty())
        table = query.fieldByName("tabela_desconto_id").asInteger();
    query.close();
    return table;
}

bool PriceQuery::findRule(const std::string& quotedBarcode) {
    Query& rules = QPesquisaProd;
    // Stops at the first look-up that has rows and returns with QPesquisaProd still open on them;
    // each empty one is closed before the next is built.
    for (const RuleLookup& lookup : kRuleLookups) {
        rules.clearSql();
        lookup.addColumns(rules);
        for (std::string_view join : lookup.joins) {
            if (!join.empty())
                rules.addSql(join);
        }
        rules.addSql(lastLine(lookup, pricing_.FTabelaDesconto(), quotedBarcode));
        rules.open();
        if (!rules.isEmpty())
            return true;
        rules.close();
    }
    return false;
}

std::optional<int32_t> PriceQuery::identifyProduct(const std::string& quotedBarcode) {
    Query& query = QTemp;
    // First the own barcode of products that are active and not of type I, then the additional
    // barcodes in barras.
    query.setSql(
        R"(select produto_id from produto where apagado <> "S" and tipo <> "I" and barras = ")" +
        quotedBarcode + '"');
    query.open();
    if (query.isEmpty()) {
        query.close();
        query.setSql(R"(select produto_id from barras where apagado <> "S" and barras = ")" +
                     quotedBarcode + '"');
        query.open();
    }
    if (query.isEmpty())
        return std::nullopt;
    return query.fieldByName("produto_id").asInteger();
}

void PriceQuery::answerRulePath(int32_t terminal) {
    Query& rules = QPesquisaProd;
    // Read from the row QPesquisaProd stands on after findRule opened it.
    const int32_t produtoId = rules.fieldByName("produto_id").asInteger();
    const int32_t formaPgtoTipoId = rules.fieldByName("formapgto_tipospgto_id").asInteger();
    const int32_t empresaId = rules.fieldByName("empresa_id").asInteger();

    TRegraDesconto regra;
    {
        // The engine is built and destroyed inside this block, before the answer is sent and
        // QPesquisaProd is closed; it gets QTemp2 as its working query.
        TCondicaoPagto engine({dmGerente_, rules, QTemp2, pricing_.FCodLogica(), separators_},
                              empresaId, pricing_.FCodLogica(), formaPgtoTipoId);
        engine.CalcularPreco(produtoId, 1, regra);
    }

    // Example: a rule found on a group with Mensagem M gives the explanation "(group): M".
    const char* origem = regra.Origem == orProduto ? "product"
                         : regra.Origem == orGrupo ? "group"
                                                   : "no rule";
    std::string explanation = std::string("(") + origem + "): " + regra.Mensagem;
    // PrecoFinal.count is the price in units of 1/Currency::kScale; a count of 2 * kScale sends 2,
    // formatted with the separators.
    if (regra.PrecoFinal.count > 0) {
        answers_.notePath("rule", std::move(explanation));
        // A positive price with an empty Mensagem is answered NOTFOUND, though the path is still
        // noted as rule.
        if (regra.Mensagem.empty()) {
            answers_.sendNotFound(terminal);
        } else {
            // The description of the row the engine left the query on.
            answers_.sendPrice(
                terminal, terminalDescription(rules.fieldByName("descricao").asString()),
                formatPrice(static_cast<double>(regra.PrecoFinal.count) / Currency::kScale,
                            separators_));
        }
        rules.close();
        return;
    }
    // Closed before answerPrice, which rebuilds and reopens QPesquisaProd.
    rules.close();
    answers_.notePath("rule", explanation + "; no positive price, plain price");
    answerPrice(terminal, produtoId);
}

void PriceQuery::answerPrice(int32_t terminal, int32_t produtoId) {
    Query& query = QPesquisaProd;
    query.clearSql();
    query.addSql(" Select produto.produto_id, produto.barras, produto.descricao, ");
    // Each precosfilial value wins only when it is above zero; otherwise the product's own column
    // is used, also when no precosfilial row joins. Example: preco 0 and preco_vnd 10 give
    // precoproduto 10.
    query.addSql(" if(precosfilial.preco_promo > 0, precosfilial.preco_promo, produto.preco_pro) "
                 "as precopromocao, ");
    query.addSql(
        " if(precosfilial.preco > 0, precosfilial.preco, produto.preco_vnd) as precoproduto, ");
    query.addSql(" if(precosfilial.desc_vista > 0, precosfilial.desc_vista, produto.desconto) as "
                 "descproduto, ");
    query.addSql(" produto.dtiniciopromocao, produto.valid_pro ");
    query.addSql(" from produto ");
    query.addSql(
        " left join precosfilial on (precosfilial.filial_id = " +
        std::to_string(pricing_.FCodLogica()) +
        R"( and precosfilial.produto_id = produto.produto_id and precosfilial.apagado <> "S"))");
    query.addSql(" where (produto.produto_id = " + std::to_string(produtoId) + ") ");
    query.addSql(R"( and produto.tipo <> "I" and produto.apagado <> "S" )");
    query.addSql(" order by produto.descricao");
    query.open();

    if (query.isEmpty()) {
        answers_.sendNotFound(terminal);
    } else {
        const std::string description =
            terminalDescription(query.fieldByName("descricao").asString());
        double price;
        // A current promotion with a positive promotional price comes first, then a positive cash
        // discount off the regular price, then the regular price.
        if (promotionCurrent() && greaterThanZero(query.fieldByName("precopromocao"))) {
            price = query.fieldByName("precopromocao").asFloat();
        } else if (greaterThanZero(query.fieldByName("descproduto"))) {
            const double preco = requiredFloat(query.fieldByName("precoproduto"));
            const double desconto = query.fieldByName("descproduto").asFloat();
            // Example: precoproduto 50 and descproduto 10 give 50 - 500 / 100 = 45.
            price = preco - (desconto * preco) / 100;
        } else {
            price = requiredFloat(query.fieldByName("precoproduto"));
        }
        answers_.sendPrice(terminal, description, formatPrice(price, separators_));
    }
    query.close();
}

// Strict bounds against the time of day: a promotion starts after midnight of its first
// day and is over at midnight of valid_pro. A null date is earlier than any date, so it
// never blocks a start and always ends the promotion.
bool PriceQuery::promotionCurrent() const {
    const DateTime now = clock_.now();
    const Field start = QPesquisaProd.fieldByName("dtiniciopromocao");
    // A start equal to now has not begun yet, since now must be strictly later.
    if (!start.isNull() && !(now > start.asDateTime()))
        return false;
    const Field end = QPesquisaProd.fieldByName("valid_pro");
    return !end.isNull() && now < end.asDateTime();
}

} // namespace precivox
