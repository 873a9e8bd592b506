#pragma once

#include "DiscountRecords.h"
#include "PriceText.h"

#include <cstdint>
#include <string>

namespace precivox {

class Query;
class TdmGerente;

// What the main window lends the rule engine for one evaluation.
struct RuleEngineContext {
    TdmGerente& dmGerente;
    Query& QPesquisaProd; // open on the rule rows the price query found
    Query& QTemp2;
    int32_t FCodLogica;
    NumberSeparators separators; // of the explanation's surcharge percentage
};

// The discount rule engine: loads the payment condition of a company, branch and payment
// type, then prices one product through its rule. The rule comes from the rows the price
// query found: the table's rule sets are not needed, and a scan costs the same whatever
// the table's size. Good for one evaluation only.
class TCondicaoPagto {
public:
    TCondicaoPagto(RuleEngineContext context, int32_t empresaId, int32_t filialId,
                   int32_t formaPgtoTipoId);
    TCondicaoPagto(const TCondicaoPagto&) = delete;
    TCondicaoPagto& operator=(const TCondicaoPagto&) = delete;

    // Fills `regra` (handed in fresh) for the product and quantity.
    void CalcularPreco(int32_t produtoId, int32_t quantidade, TRegraDesconto& regra);

    bool descPromo() const { return FDescPromo; }
    int32_t tabelaId() const { return FTabelaId; }
    const std::string& tabelaDescricao() const { return FTabelaDescricao; }
    int32_t tiposPgtoId() const { return FTiposPgtoId; }
    const std::string& condicao() const { return FCondicao; }
    const std::string& tipo() const { return FTipo; }

private:
    // The candidates an evaluation works out, in their order of precedence.
    struct Candidatos {
        TDesconto promocao, quantidade, aVista, automatico;
    };

    void CarregarCondicao();
    void CarregarTabelaDesconto();
    void CarregarCondicaoPagamento();

    // The steps of CalcularPreco, in their order.
    std::string lerRegraDoProduto(TRegraDesconto& regra);
    void precosDoNivel(TRegraDesconto& regra);
    Candidatos calcularCandidatos(TRegraDesconto& regra, int32_t quantidade);
    TDesconto escolherDesconto(const Candidatos& candidatos, TRegraDesconto& regra);
    void aplicarEscolhido(const TDesconto& escolhido, TRegraDesconto& regra);
    void descontoDoPrecoFabrica(TRegraDesconto& regra);
    void explicar(TRegraDesconto& regra, const std::string& palavraRegra) const;

    void IniciarDesconto(TTipoDesconto tipo, TDesconto& desconto);
    void IniciarRegra(TRegraDesconto& regra, int32_t produtoId);
    void LerRegra(TRegraDesconto& regra, const Query& dataSet);
    void RegraPadrao(TRegraDesconto& regra);
    Currency PrecoNivel(int32_t nivel, int32_t produtoId);
    void DescontoPromocao(const TRegraDesconto& regra, TDesconto& desconto);
    void DescontoAVista(const TRegraDesconto& regra, TDesconto& desconto);
    void DescontoAutomatico(const TRegraDesconto& regra, TDesconto& desconto);
    void AplicarMenorPreco(const TDesconto& promocao, const TDesconto& quantidade,
                           const TDesconto& aVista, const TDesconto& automatico,
                           TDesconto& escolhido);

    RuleEngineContext context_;
    int32_t FEmpresaId;
    int32_t FFilialId;
    int32_t FFormaPgtoTipoId;
    int32_t FTabelaId = 0;
    std::string FTabelaDescricao;
    int32_t FTiposPgtoId = 0;
    std::string FCondicao;
    std::string FTipo;
    bool FDescPromo = false;
};

// The select expression and the display name of a price level; any level but 2, 3 and
// 10 is level 1.
std::string ExpressaoPreco(int32_t nivel);
std::string NomeNivelPreco(int32_t nivel);

} // namespace precivox
