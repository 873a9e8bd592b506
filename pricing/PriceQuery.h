#pragma once

#include "Connection.h"
#include "DateTime.h"
#include "PriceAnswers.h"
#include "PriceText.h"
#include "PricingState.h"
#include "Query.h"
#include "ScaleLabel.h"

#include <cstdint>
#include <optional>
#include <string>

namespace precivox {

class TdmGerente;

// The answer to one scanned barcode, worked out on the main window's connection with its
// queries QPesquisaProd, QTemp and QTemp2, which the rule engine reads as well.
class PriceQuery {
public:
    // Without scaleLabels, a barcode that names no product is not found whatever it is.
    PriceQuery(Connection& CONEXAO, TdmGerente& dmGerente, PricingState& pricing,
               PriceAnswers& answers, const Clock& clock, NumberSeparators separators,
               std::optional<ScaleLabelLayout> scaleLabels = std::nullopt);

    // Sends exactly one answer to the terminal. Ends with SilentAbort after a plain
    // answer and returns after a rule-path answer; raises DatabaseError or
    // ConversionError, without an answer, when the database fails. A scale label that
    // names no product by its barcode is answered as its product's own barcode is.
    void ConsultarPreco(int32_t terminal, const std::string& barcode);

    // The price of the product with its branch's overrides, a current promotion or the
    // cash discount, or the not-found answer. Returns normally.
    void answerPrice(int32_t terminal, int32_t produtoId);

    // The branch's default discount table, read as the first scan reads it.
    std::optional<int32_t> branchDefaultTable();

private:
    enum class Answered { byRule, plainly, notYet };

    // The answer of the product that holds the barcode; nothing is sent when none does.
    Answered answerBarcode(int32_t terminal, const std::string& barcode);
    // The answer of the product a scale label names, when the barcode is one.
    Answered answerScaleLabel(int32_t terminal, const std::string& barcode);
    std::optional<std::string> barcodeNamedByLabel(const std::string& barcode,
                                                   const ScaleLabel& label);
    void findDefaultTable();
    // Leaves QPesquisaProd open on the rows of the first look-up that finds any.
    bool findRule(const std::string& quotedBarcode);
    std::optional<int32_t> identifyProduct(const std::string& quotedBarcode);
    // QPesquisaProd holds the rule rows: the rule engine prices the first row's product,
    // falling back to the plain price when it gives none.
    void answerRulePath(int32_t terminal);
    bool promotionCurrent() const;

    Connection& CONEXAO;
    TdmGerente& dmGerente_;
    PricingState& pricing_;
    PriceAnswers& answers_;
    const Clock& clock_;
    NumberSeparators separators_;
    const std::optional<ScaleLabelLayout> scaleLabels_;
    Query QPesquisaProd{CONEXAO}, QTemp{CONEXAO}, QTemp2{CONEXAO};
};

} // namespace precivox
