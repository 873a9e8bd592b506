/*
 * Loads the payment condition that the rule engine evaluates against. The constructor runs all the
 * loads in a fixed order. It reads whether the branch shows promotional prices as discounts, then
 * the discount table accepted for the company, branch and payment type, and then the condition's
 * description and payment type. The work runs on the borrowed QTemp2 and on fresh client data
 * sets.
 */
#include "TCondicaoPagto.h"

#include "Query.h"
#include "TdmGerente.h"

namespace precivox {

namespace {

std::string id(int32_t value) {
    return std::to_string(value);
}

} // namespace

TCondicaoPagto::TCondicaoPagto(RuleEngineContext context, int32_t empresaId, int32_t filialId,
                               int32_t formaPgtoTipoId)
    : context_(context), FEmpresaId(empresaId), FFilialId(filialId),
      FFormaPgtoTipoId(formaPgtoTipoId) {
    // Loading in the constructor means every getter is filled as soon as the object exists.
    CarregarCondicao();
}

void TCondicaoPagto::CarregarCondicao() {
    Query& QTemp2 = context_.QTemp2;
    // The branch whose desc_promo flag is read comes from the context's FCodLogica, not from the
    // constructor's filialId.
    QTemp2.setSql("select desc_promo from filial where filial_id = " + id(context_.FCodLogica));
    QTemp2.open();
    // A missing branch row counts as the flag not set.
    FDescPromo = !QTemp2.isEmpty() && QTemp2.fieldByName("desc_promo").asString() == "S";
    CarregarTabelaDesconto();
    CarregarCondicaoPagamento();
}

void TCondicaoPagto::CarregarTabelaDesconto() {
    auto tabelas = context_.dmGerente.NewClientDataSet();
    tabelas->setCommandText(
        " Select tabela.tabela_desconto_id, tabela.descricao, tabcond.filial_id "
        " from empresa_tab_desconto tabcond "
        " join tabela_desconto tabela "
        " on tabela.tabela_desconto_id = tabcond.tabela_desconto_id "
        " where tabcond.apagado <> 'S' and tabela.apagado <> 'S' and tabcond.aceita = 'S' "
        " and tabcond.empresa_id = " +
        id(FEmpresaId) + " and ((tabcond.filial_id = " + id(FFilialId) +
        ") or (tabcond.filial_id = 0))" +
        " and tabcond.formapgto_tipospgto_id = " + id(FFormaPgtoTipoId));
    tabelas->open();
    // A row for the branch itself wins over one for every branch; without one the first
    // row returned stands.
    tabelas->locate("filial_id", Variant(FFilialId));
    // Fields are read by position, so the select list must keep the order id, description, branch.
    FTabelaId = tabelas->field(0).asInteger();
    FTabelaDescricao = tabelas->field(1).asString();
    tabelas->close();
}

void TCondicaoPagto::CarregarCondicaoPagamento() {
    auto condicao = context_.dmGerente.NewClientDataSet();
    condicao->setCommandText(
        " Select concat( tipo.descricao,\" - \", forma.descricao) condicao,  "
        "formatipo.tipospgto_id, tipo.tipo from formapgto_tipospgto formatipo  join tipospgto "
        "tipo  on tipo.tipospgto_id  = formatipo.tipospgto_id  join formapgto forma on "
        "forma.formapgto_id = formatipo.formapgto_id  where formapgto_tipospgto_id = " +
        id(FFormaPgtoTipoId));
    condicao->open();
    // Read by position as well: condicao, tipospgto_id, tipo, matching the select list.
    FCondicao = condicao->field(0).asString();
    FTiposPgtoId = condicao->field(1).asInteger();
    FTipo = condicao->field(2).asString();
    condicao->close();
}

} // namespace precivox
