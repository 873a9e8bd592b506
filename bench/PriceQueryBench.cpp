// Times ConsultarPreco on the plain path, from the call to the answer handed to the
// terminal library, for a product's own barcode, an additional barcode and an unknown
// one; and, as the floor, the same statements sent in the same order by a bare loop over
// the client library. The store lives in a fresh database on the test server
// (PRECIVOX_TEST_DB_HOST, _PORT, _PASSWORD; loopback only).
#include "BenchSupport.h"
#include "Errors.h"
#include "FixedClock.h"
#include "LogPrompter.h"
#include "PriceQuery.h"
#include "TConfigSistemaYOR.h"
#include "TdmGerente.h"
#include "TerminalPriceAnswers.h"
#include "TestDatabase.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace precivox {
namespace {

using namespace bench;

constexpr int kProducts = 200000;
constexpr int kAdditionalBarcodes = 50000;
constexpr int kBranchPrices = 200000;
constexpr int kScansPerKind = 1000;
constexpr int kRounds = 3;

// Loads the schema first, then sends every insert and the closing analyze as one batch. Product
// ids run 1 to 200,000 and groups 1 to 50, so product rules from 300,001 and group rules from
// 1,001 never match a stored product.
void fillStore(const test::TestDatabase& db) {
    db.loadSchema();
    const std::string products = std::to_string(kProducts);
    db.run(
        "insert into filial (filial_id, descricao) values (1, 'Loja');"
        "insert into grupo (grupo_id, descricao) select seq, concat('Grupo ', seq) from "
        "seq_1_to_50;"
        "insert into produto (produto_id, barras, descricao, grupo_id, preco_vnd, preco_pro,"
        " desconto, dtiniciopromocao, valid_pro)"
        " select seq, lpad(seq, 13, '0'), concat('Produto numero ', seq), 1 + seq % 50,"
        " 1 + (seq % 1000) / 7, if(seq % 3 = 0, 0.5 + (seq % 100) / 9, 0), if(seq % 5 = 0, 10, 0),"
        " if(seq % 3 = 0, '2026-03-01', null), if(seq % 3 = 0, '2026-03-20', null)"
        " from seq_1_to_" +
        products +
        ";"
        "insert into barras (barras, produto_id) select concat('8', lpad(seq, 12, '0')),"
        " 1 + (seq * 7) % " +
        products + " from seq_1_to_" + std::to_string(kAdditionalBarcodes) +
        ";"
        "insert into precosfilial (filial_id, produto_id, preco, preco_promo, desc_vista)"
        " select 1 + seq % 4, 1 + (seq * 13) % " +
        products +
        ", (seq % 500) / 3, 0, 0"
        " from seq_1_to_" +
        std::to_string(kBranchPrices) +
        ";"
        "insert into empresa_tab_desconto (tabela_desconto_id, empresa_id, filial_id, padrao)"
        " values (5, 0, 1, 'S'), (5, 1, 1, 'N'), (6, 1, 0, 'N');"
        // Rules exist, but none for the scanned barcodes: every scan takes the plain path.
        "insert into prod_tabela_desconto (produto_id, tabela_desconto_id)"
        " select 300000 + seq, 5 from seq_1_to_2000;"
        "insert into grupo_tabela_desconto (grupo_id, tabela_desconto_id)"
        " select 1000 + seq, 5 from seq_1_to_20;"
        "analyze table produto, barras, precosfilial, prod_tabela_desconto, grupo_tabela_desconto,"
        " empresa_tab_desconto, grupo");
}

// Fields `statements`, `scanMicros` and `floorMicros` line up with `barcodes` by index. The timing
// vectors gain one entry per barcode per round, so each ends with 3,000 samples.
struct Kind {
    const char* name;
    std::vector<std::string> barcodes;
    std::vector<std::vector<std::string>> statements; // per barcode, as the server saw them
    std::vector<double> scanMicros, floorMicros;
};

int run() {
    // As the program does at start.
    test::TestDatabase db;
    std::printf("filling the store: %d products, %d additional barcodes, %d branch prices\n",
                kProducts, kAdditionalBarcodes, kBranchPrices);
    fillStore(db);

    // A fixed seed draws the same barcodes on every run, so runs can be compared.
    std::mt19937 random(20260310);
    auto pick = [&](int count) { return std::uniform_int_distribution<int>(1, count)(random); };
    char text[32];
    Kind kinds[] = {{"own barcode", {}, {}, {}, {}},
                    {"additional barcode", {}, {}, {}, {}},
                    {"unknown barcode", {}, {}, {}, {}}};
    for (int i = 0; i < kScansPerKind; ++i) {
        // Own barcodes are the id padded to 13 digits, matching lpad(seq, 13, '0'). For example,
        // id 4217 gives "0000000004217", so every pick names a stored product.
        std::snprintf(text, sizeof text, "%013d", pick(kProducts));
        kinds[0].barcodes.push_back(text);
        // Additional barcodes are '8' and 12 digits, as inserted into barras. Pick 3 gives
        // "8000000000003", which maps to product 1 + 21 % 200000 = 22.
        std::snprintf(text, sizeof text, "8%012d", pick(kAdditionalBarcodes));
        kinds[1].barcodes.push_back(text);
        // Own barcodes begin with 0, because ids of at most six digits are padded to 13.
        // Additional barcodes begin with 8. So a '9' prefix matches neither.
        std::snprintf(text, sizeof text, "9%012d", pick(kProducts));
        kinds[2].barcodes.push_back(text);
    }

    Connection conexao(db.parameters());
    LogPrompter prompter;
    TConfigSistemaYOR settings(std::filesystem::path("/nonexistent/sistema_yor.ini"));
    TdmGerente dmGerente(prompter, settings);
    dmGerente.bancodeDados().parameters() = db.parameters();
    dmGerente.bindQDSP(conexao);
    PricingState pricing;
    pricing.setBranch(1);
    StampingLibrary library;
    ScanAnswers answers(library);
    TerminalPriceAnswers priceAnswers(answers);
    test::FixedClock clock;
    PriceQuery priceQuery(conexao, dmGerente, pricing, priceAnswers, clock, {",", "."});
    // Only `SilentAbort` is swallowed, so a scan that ends that way still gets timed and the loop
    // goes on. Any other exception leaves `run` and reaches `main`.
    auto scan = [&](const std::string& barcode) {
        try {
            priceQuery.ConsultarPreco(1, barcode);
        } catch (const SilentAbort&) {
        }
    };
    // This runs before the statement log opens, so the one-off default-table look-up is not
    // captured into any barcode's statements.
    scan(kinds[0].barcodes[0]); // finds the default table, which stays in force

    {
        // What each scan sends, read back from the server's general log.
        StatementLog log(db.parameters(), {connectionId(conexao)});
        // Each barcode is scanned once here, and its statements are pushed in barcode order. That
        // keeps `statements[i]` paired with `barcodes[i]` for the replay below.
        for (Kind& kind : kinds)
            for (const std::string& barcode : kind.barcodes)
                kind.statements.push_back(log.capture([&] { scan(barcode); }));
    }

    BareSession bare(db.parameters());
    // Each timed scan is followed at once by a replay of its own recorded statements on a bare
    // session. The program and its floor therefore run side by side under the same server state.
    for (int round = 0; round < kRounds; ++round)
        for (Kind& kind : kinds)
            for (size_t i = 0; i < kind.barcodes.size(); ++i) {
                const auto start = Clock_::now();
                scan(kind.barcodes[i]);
                // The end point is `library.answeredAt`, the moment the answer reached the
                // terminal library, not the return from `ConsultarPreco`.
                kind.scanMicros.push_back(microsBetween(start, library.answeredAt));
                const auto floorStart = Clock_::now();
                for (const std::string& sql : kind.statements[i])
                    bare.send(sql);
                kind.floorMicros.push_back(microsBetween(floorStart, Clock_::now()));
            }

    std::printf("%-20s %11s %11s %11s %11s %7s %11s\n", "kind", "median us", "p99 us", "floor med",
                "floor p99", "ratio", "statements");
    for (const Kind& kind : kinds) {
        const double median = percentile(kind.scanMicros, 0.5);
        const double floorMedian = percentile(kind.floorMicros, 0.5);
        // The ratio is the scan median over the floor median. For example, 420 us against 300 us
        // prints 1.40. The statements column counts the first barcode's statements only.
        std::printf("%-20s %11.1f %11.1f %11.1f %11.1f %7.2f %11zu\n", kind.name, median,
                    percentile(kind.scanMicros, 0.99), floorMedian,
                    percentile(kind.floorMicros, 0.99), median / floorMedian,
                    kind.statements.front().size());
    }
    return 0;
}

} // namespace
} // namespace precivox

// Any `std::exception`, including a failed fill or connection, is printed with the program's
// prefix on stderr and ends the run with status 1.
int main() {
    try {
        return precivox::run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "price_query_bench: %s\n", error.what());
        return 1;
    }
}
