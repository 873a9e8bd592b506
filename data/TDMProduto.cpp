/*
 * Looks up a product's promotional price and group through the manager module's scalar queries.
 * The branch price in precosfilial is tried first, then the product's own. A price counts only
 * when it is above zero. preco and origem change only when such a price is found.
 */
#include "TDMProduto.h"

#include "TConfigSistemaYOR.h"
#include "TdmGerente.h"

namespace precivox {

bool TDMProduto::PrecoPromocao(TdmGerente& dmGerente, int32_t produtoId, Currency& preco,
                               std::string& origem) {
    const std::string codLogica = dmGerente.settings().LerCodLogica();
    const std::string id = std::to_string(produtoId);
    Currency value = dmGerente
                         .ExecuteScalarDef(" select preco_promo from precosfilial "
                                           " where apagado <> \"S\" "
                                           " and CURRENT_DATE between inicio_promocao and "
                                           "final_promocao "
                                           " and filial_id = " +
                                               codLogica + " and  produto_id = " + id,
                                           0)
                         .toCurrency();
    // A missing row or a null price becomes 0 through the default, so it counts as no promotion,
    // as does a zero or negative price.
    if (value.count > 0) {
        preco = value;
        origem = "Origem Promoção: Preço Filial";
        return true;
    }
    // The product's own price is checked only when the branch has none above zero.
    value = dmGerente
                .ExecuteScalarDef(" select preco_pro from produto  where produto_id = " + id +
                                      " and CURRENT_DATE between dtiniciopromocao and valid_pro ",
                                  0)
                .toCurrency();
    if (value.count > 0) {
        preco = value;
        origem = "Origem Promoção: Cad. Produto";
        return true;
    }
    return false;
}

int32_t TDMProduto::GrupoDoProduto(TdmGerente& dmGerente, int32_t produtoId) {
    return dmGerente
        .ExecuteScalarDef(
            "Select grupo_id from produto where produto_id = " + std::to_string(produtoId), 0)
        .toInt32();
}

} // namespace precivox
