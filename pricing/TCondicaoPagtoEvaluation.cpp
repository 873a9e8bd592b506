// The evaluation half of the rule engine: from the rule row to the price and its text.
#include "CurrencyRounding.h"
#include "Errors.h"
#include "PriceText.h"
#include "QuantityDiscount.h"
#include "Query.h"
#include "TCondicaoPagto.h"
#include "TDMProduto.h"
#include "TdmGerente.h"

namespace precivox {

namespace {

const std::string kCrLf = "\r\n";
// Where the explanation names the rule's origin: "Produto" or "Grupo".
constexpr std::string_view kRuleWordPlaceholder = "#descpor#";
// Percentages are currencies too: 100 % is a count of a million.
constexpr int64_t kWholePercentage = 100 * Currency::kScale;
// Level 10 selects the cost columns in ExpressaoPreco and triggers descontoDoPrecoFabrica.
constexpr int32_t kFactoryLevel = 10;

std::string id(int32_t value) {
    return std::to_string(value);
}

// A ratio of two currencies in extended precision; a zero divisor is an error, never an
// infinity that would later be turned into a count.
long double ratio(Currency dividend, Currency divisor) {
    if (divisor.count == 0)
        throw ArithmeticError("Division by zero");
    return static_cast<long double>(dividend.count) / static_cast<long double>(divisor.count);
}

// "0.00%": the percentage itself, two decimals, the regional decimal separator.
std::string percentText(Currency percentage, NumberSeparators separators) {
    // Thousands separators are dropped, so a count of 25000 prints as 2.50%, or 2,50% with a comma
    // decimal separator.
    separators.thousands.clear();
    return formatPrice(static_cast<double>(percentage.count) / Currency::kScale, separators) + "%";
}

} // namespace

// Each level prefers the branch's own positive price from precosfilial and otherwise falls back to
// the product's column; the alias names the level, so level 2 selects preco2.
std::string ExpressaoPreco(int32_t nivel) {
    switch (nivel) {
    case 2:
        return " if(coalesce(precosfilial.preco2,0) > 0, precosfilial.preco2, produto.preco2)  "
               "preco2 ";
    case 3:
        return " if(coalesce(precosfilial.preco3,0) > 0, precosfilial.preco3, produto.preco3)  "
               "preco3 ";
    case kFactoryLevel:
        return " if(coalesce(precosfilial.preco_custo,0) > 0, precosfilial.preco_custo, "
               "produto.preco_cmp_un)  preco_fabrica";
    default:
        return " if(coalesce(precosfilial.preco,0) > 0, precosfilial.preco, produto.preco_vnd) "
               "preco_vnd ";
    }
}

// The name heads the explanation, for example "Praticando Preço 2 do produto.".
std::string NomeNivelPreco(int32_t nivel) {
    switch (nivel) {
    case 2:
        return "Preço 2";
    case 3:
        return "Preço 3";
    case kFactoryLevel:
        return "Preço Fábrica";
    default:
        return "Preço 1";
    }
}

// Overwrites the candidate with a fresh TDesconto, so nothing from an earlier use survives.
void TCondicaoPagto::IniciarDesconto(TTipoDesconto tipo, TDesconto& desconto) {
    desconto = TDesconto{};
    desconto.Tipo = tipo;
}

// NivelPreco, the rule's flags and Mensagem are not touched here; lerRegraDoProduto sets the first
// two, and Mensagem starts from whatever regra was handed in with.
void TCondicaoPagto::IniciarRegra(TRegraDesconto& regra, int32_t produtoId) {
    regra.ProdutoId = produtoId;
    regra.EmPromocao = false;
    regra.QtdeAlterada = false;
    regra.Acrescimo = regra.ValorDesconto = regra.PercDesconto = regra.DescontoMaximo = {};
    regra.PrecoBase = regra.PrecoFinal = regra.Preco1 = {};
}

void TCondicaoPagto::LerRegra(TRegraDesconto& regra, const Query& dataSet) {
    auto flag = [&](const char* column) { return dataSet.fieldByName(column).asString() == "S"; };
    regra.NivelPreco = dataSet.fieldByName("pratica_preco").asInteger();
    regra.DescontoMaximo = dataSet.fieldByName("desconto_maximo").asCurrency();
    regra.Acrescimo = dataSet.fieldByName("acrescimo").asCurrency();
    // desconto comes as a plain percentage, so 5.5 becomes a count of 55000.
    regra.PercDesconto = Currency::fromCount(
        static_cast<long double>(dataSet.fieldByName("desconto").asFloat()) * Currency::kScale);
    regra.BloqueiaDesc = flag("bloqueia_desc");
    regra.PermitePromocao = flag("permite_promocao");
    regra.PermiteDescQtde = flag("permite_desc_qtde");
    regra.PermiteDescAVista = flag("permite_desc_avista");
    regra.PraticaMenorPreco = flag("pratica_menor_preco");
}

// Without a rule the product is priced at level 1 with no surcharge, no discount and no
// permissions.
void TCondicaoPagto::RegraPadrao(TRegraDesconto& regra) {
    regra.NivelPreco = 1;
    regra.DescontoMaximo = regra.Acrescimo = regra.PercDesconto = {};
    regra.BloqueiaDesc = regra.PermitePromocao = regra.PermiteDescQtde = false;
    regra.PermiteDescAVista = regra.PraticaMenorPreco = false;
}

Currency TCondicaoPagto::PrecoNivel(int32_t nivel, int32_t produtoId) {
    // The branch price row joins only when it is not deleted, so a deleted branch price falls back
    // to the product's own column.
    return context_.dmGerente
        .ExecuteScalarDef(" Select " + ExpressaoPreco(nivel) + " from produto " +
                              " left join precosfilial on precosfilial.apagado <> \"S\" " +
                              " and precosfilial.produto_id = produto.produto_id " +
                              " and precosfilial.filial_id = " + id(FFilialId) +
                              " where produto.produto_id = " + id(produtoId),
                          0)
        .toCurrency();
}

void TCondicaoPagto::DescontoPromocao(const TRegraDesconto& regra, TDesconto& desconto) {
    Currency preco;
    std::string origem;
    // When PrecoPromocao reports no promotion, the candidate stays unapplied.
    if (!TDMProduto::PrecoPromocao(context_.dmGerente, regra.ProdutoId, preco, origem))
        return;
    desconto.Preco = preco;
    // A promotion of 9.00 on a base of 10.00 gives a ratio of 0.9 and (100 - 90) * 10000 = 100000,
    // that is 10 %. A base of 0 raises through ratio.
    desconto.Percentual =
        Currency::fromCount((100 - ratio(preco, regra.PrecoBase) * 100) * Currency::kScale);
    desconto.Texto = "Praticando Preço Promocional" + kCrLf +
                     "Regra do #descpor# na tabela de desconto" + kCrLf + origem;
    desconto.Aplica = true;
}

void TCondicaoPagto::DescontoAVista(const TRegraDesconto& regra, TDesconto& desconto) {
    // The branch's desc_vista, when above 0, wins over the product's desconto column.
    desconto.Percentual =
        context_.dmGerente
            .ExecuteScalarDef(" Select if(coalesce(precosfilial.desc_vista,0) > 0, "
                              "precosfilial.desc_vista, produto.desconto) descavista  from "
                              "produto  left join precosfilial on precosfilial.apagado <> \"S\" "
                              " and precosfilial.produto_id = produto.produto_id  and "
                              "precosfilial.filial_id = " +
                                  id(FFilialId) +
                                  " where produto.produto_id = " + id(regra.ProdutoId),
                              0)
            .toCurrency();
    desconto.Preco = DescontarPercentual(regra.PrecoBase, desconto.Percentual);
    // The price is worked out even at 0 %, but the candidate applies only with a positive
    // percentage.
    if (desconto.Percentual.count > 0) {
        desconto.Aplica = true;
        desconto.Texto = "Aplicando desconto à vista do cad. produto." + kCrLf +
                         "Regra do #descpor# na tabela de desconto";
    }
}

void TCondicaoPagto::DescontoAutomatico(const TRegraDesconto& regra, TDesconto& desconto) {
    // This is called only when PercDesconto is positive, so once computed this candidate always
    // applies.
    desconto.Percentual = regra.PercDesconto;
    desconto.Preco = DescontarPercentual(regra.PrecoBase, regra.PercDesconto);
    desconto.Texto = "Aplicando Desc. Automático do #descpor# na tabela de descontos";
    desconto.Aplica = true;
}

void TCondicaoPagto::AplicarMenorPreco(const TDesconto& promocao, const TDesconto& quantidade,
                                       const TDesconto& aVista, const TDesconto& automatico,
                                       TDesconto& escolhido) {
    // Each applying candidate is compared with every other applying one. The first, in the order
    // given, whose price is not above any of them wins, so ties go to the earlier. When none
    // applies, escolhido stays as initialised.
    const TADesconto candidatos{promocao, quantidade, aVista, automatico};
    for (const TDesconto& candidato : candidatos) {
        if (!candidato.Aplica)
            continue;
        bool lowest = true;
        for (const TDesconto& outro : candidatos)
            lowest = lowest && (!outro.Aplica || candidato.Preco <= outro.Preco);
        if (lowest) {
            escolhido = candidato;
            // With a promotion at 9.00 and an automatic discount at 8.50 both applying, the
            // automatic one wins and its text gains the lowest-price line.
            escolhido.Texto += kCrLf + "Praticando menor preço possível do produto.";
            return;
        }
    }
}

// Each step reads what the last one left. The rule sets the level, the level sets the prices, the
// candidates price off PrecoBase, and the factory step and the explanation read the final state. A
// product without a rule skips the candidates and keeps its level-1 price.
void TCondicaoPagto::CalcularPreco(int32_t produtoId, int32_t quantidade, TRegraDesconto& regra) {
    IniciarRegra(regra, produtoId);
    const std::string palavraRegra = lerRegraDoProduto(regra);
    precosDoNivel(regra);
    if (regra.Origem != orSemRegra) {
        const Candidatos candidatos = calcularCandidatos(regra, quantidade);
        aplicarEscolhido(escolherDesconto(candidatos, regra), regra);
    }
    descontoDoPrecoFabrica(regra);
    explicar(regra, palavraRegra);

    // The discount shown is the base minus the final price; a final price above the base, or a
    // negative percentage, zeroes both amounts.
    regra.ValorDesconto = Currency{regra.PrecoBase.count - regra.PrecoFinal.count};
    if (regra.ValorDesconto.count < 0 || regra.PercDesconto.count < 0)
        regra.ValorDesconto = regra.PercDesconto = {};
}

// The rule comes from the rows the price query left open: the product's own first, then
// its group's. Returns the word that names where it was found.
std::string TCondicaoPagto::lerRegraDoProduto(TRegraDesconto& regra) {
    Query& regras = context_.QPesquisaProd;
    // locate moves QPesquisaProd's cursor, and LerRegra reads the row it lands on.
    if (regras.locate("produto_id", Variant(regra.ProdutoId))) {
        LerRegra(regra, regras);
        regra.Origem = orProduto;
        return "Produto";
    }
    // The group costs an extra query, spent only when no product row matches.
    const int32_t grupo = TDMProduto::GrupoDoProduto(context_.dmGerente, regra.ProdutoId);
    if (regras.locate("grupo_id", Variant(grupo))) {
        LerRegra(regra, regras);
        regra.Origem = orGrupo;
        return "Grupo";
    }
    RegraPadrao(regra);
    regra.Origem = orSemRegra;
    regra.Mensagem = "Praticando preço 1, não há desconto definido para este produto ou grupo";
    return "";
}

void TCondicaoPagto::precosDoNivel(TRegraDesconto& regra) {
    // PrecoBase is the price of the rule's level, while Preco1 keeps the level-1 price whatever
    // the level.
    regra.PrecoBase = PrecoNivel(regra.NivelPreco, regra.ProdutoId);
    regra.PrecoFinal = regra.PrecoBase;
    regra.Preco1 = PrecoNivel(1, regra.ProdutoId);
}

// Only the candidates the rule allows cost a statement; the quantity discount is not
// worked out when a promotion applies and the rule does not ask for the lowest price.
TCondicaoPagto::Candidatos TCondicaoPagto::calcularCandidatos(TRegraDesconto& regra,
                                                              int32_t quantidade) {
    Candidatos candidatos;
    IniciarDesconto(tdPromocao, candidatos.promocao);
    IniciarDesconto(tdQuantidade, candidatos.quantidade);
    IniciarDesconto(tdAVista, candidatos.aVista);
    IniciarDesconto(tdAutomatico, candidatos.automatico);

    // The surcharge raises the base before any candidate is priced, so every discount applies to
    // the raised price.
    if (regra.Acrescimo.count > 0) {
        regra.PrecoBase = AcrescentarPercentual(regra.PrecoBase, regra.Acrescimo);
        regra.PrecoFinal = regra.PrecoBase;
    }
    if (regra.PermitePromocao)
        DescontoPromocao(regra, candidatos.promocao);
    // The quantity discount prices the requested quantity off the raised base.
    if (regra.PermiteDescQtde && (regra.PraticaMenorPreco || !candidatos.promocao.Aplica))
        DescontoQuantidade(context_.dmGerente, {regra.ProdutoId, regra.PrecoBase, quantidade},
                           candidatos.quantidade);
    if (regra.PermiteDescAVista)
        DescontoAVista(regra, candidatos.aVista);
    if (regra.PercDesconto.count > 0)
        DescontoAutomatico(regra, candidatos.automatico);
    return candidatos;
}

// The lowest price when the rule asks for it, otherwise the first that applies in the
// order promotion, quantity, cash, automatic.
TDesconto TCondicaoPagto::escolherDesconto(const Candidatos& candidatos, TRegraDesconto& regra) {
    TDesconto escolhido;
    IniciarDesconto(tdEscolhido, escolhido);
    if (regra.PraticaMenorPreco) {
        AplicarMenorPreco(candidatos.promocao, candidatos.quantidade, candidatos.aVista,
                          candidatos.automatico, escolhido);
        return escolhido;
    }
    for (const TDesconto* candidato : {&candidatos.promocao, &candidatos.quantidade,
                                       &candidatos.aVista, &candidatos.automatico}) {
        if (candidato->Aplica)
            return *candidato;
    }
    // Mensagem is set only when no candidate applies; the fresh TDesconto returned then leaves the
    // prices as they were.
    regra.Mensagem = "Não há desconto definido para este produto ou grupo";
    return escolhido;
}

void TCondicaoPagto::aplicarEscolhido(const TDesconto& escolhido, TRegraDesconto& regra) {
    // An unapplied choice leaves PrecoFinal at PrecoBase and Mensagem untouched.
    if (!escolhido.Aplica)
        return;
    regra.PrecoFinal = escolhido.Preco;
    regra.PercDesconto = escolhido.Percentual;
    regra.Mensagem = escolhido.Texto;
    // EmPromocao makes descontoDoPrecoFabrica and the level line in explicar skip this rule.
    if (escolhido.Tipo == tdPromocao) {
        regra.EmPromocao = true;
        if (!FDescPromo) {
            // The promotional price stands as the plain price: no discount shown.
            regra.PercDesconto = regra.ValorDesconto = {};
            regra.PrecoBase = regra.PrecoFinal;
        }
    } else if (escolhido.Tipo == tdQuantidade) {
        // QtdeAlterada tells the caller that the quantity discount was chosen, along with the
        // quantity it priced.
        regra.QtdeAlterada = true;
        regra.Quantidade = escolhido.Quantidade;
    }
}

// At the factory level the discount shown is how far the final price lies below the
// level-1 price, in percent to two decimals.
void TCondicaoPagto::descontoDoPrecoFabrica(TRegraDesconto& regra) {
    if (regra.NivelPreco != kFactoryLevel || regra.EmPromocao)
        return;
    // The base shown becomes the level-1 price even though the final price came from the factory
    // level.
    regra.PrecoBase = PrecoNivel(1, regra.ProdutoId);
    const long double percent = ratio(regra.PrecoFinal, regra.PrecoBase) * 100;
    const Currency share = Currency::fromCount(percent * Currency::kScale);
    // A final price of 7.50 against a level-1 price of 10.00 gives 75 %, a count of 750000, and a
    // discount shown of 1000000 - 750000 = 250000, that is 25 %.
    regra.PercDesconto = Currency{kWholePercentage - Arredondar(share).count};
}

// The level (with its surcharge) heads the explanation unless a promotion stands; the
// first placeholder then names where the rule was found.
void TCondicaoPagto::explicar(TRegraDesconto& regra, const std::string& palavraRegra) const {
    if (!regra.EmPromocao) {
        std::string acrescimo;
        if (regra.Acrescimo.count > 0)
            acrescimo = " Com Acréscimo de: " + percentText(regra.Acrescimo, context_.separators);
        regra.Mensagem = "Praticando " + NomeNivelPreco(regra.NivelPreco) + " do produto." +
                         acrescimo + kCrLf + regra.Mensagem;
    }
    // Each candidate text holds at most one placeholder and the level line holds none, so
    // replacing the first one covers the chosen text.
    if (auto at = regra.Mensagem.find(kRuleWordPlaceholder); at != std::string::npos)
        regra.Mensagem.replace(at, kRuleWordPlaceholder.size(), palavraRegra);
}

} // namespace precivox
