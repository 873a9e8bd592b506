// Times ConsultarPreco on the rule path, from the call to the answer handed to the
// terminal library, for a product rule found by the product's own barcode, one found by an
// additional barcode, and a group rule; and, as the floor, the same statements sent in the
// same order by a bare loop over the client library, for growing rule counts: a scan must
// not grow with the table. With --check-answers, every answer must be the one recorded.
// The store lives in a fresh database on the test server (PRECIVOX_TEST_DB_HOST, _PORT,
// _PASSWORD; loopback only).
#include "AnswerList.h"
#include "BenchSupport.h"
#include "FixedClock.h"
#include "LogPrompter.h"
#include "PriceQuery.h"
#include "TConfigSistemaYOR.h"
#include "TdmGerente.h"
#include "TempFolder.h"
#include "TerminalPriceAnswers.h"
#include "TestDatabase.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace precivox {
namespace {

using namespace bench;

constexpr int kProducts = 150000;
constexpr int kGroups = 2500;
// Products above this id never get a product rule: the group-rule scans pick from them.
constexpr int kLargestProductRuleCount = 100000;
constexpr int kDiscountTable = 5;

struct Size {
    int productRules;
    int groupRules;
    int barcodesPerKind;
    int rounds;
};

// Fewer barcodes at the larger sizes, as when each scan fetched the whole table: the
// recorded answers are of these. More rounds make up 400 scans of each kind at each size.
constexpr Size kSizes[] = {
    {1000, 25, 200, 2},
    {20000, 500, 100, 4},
    {100000, 2500, 50, 8},
};

// Branch 1 with its default table 5, accepted for cash by every customer at this branch
// (the same row) and for card at every branch, so that whichever acceptance row the rule
// look-up joins first, the engine loads table 5. Products cover the candidates: branch
// prices and promotions, product promotions current and past, cash discounts on the
// product or the branch, quantity tiers with and without a tier for one unit.
void fillStore(const test::TestDatabase& db) {
    db.loadSchema();
    const std::string products = std::to_string(kProducts);
    db.run("insert into filial (filial_id, descricao, desc_promo) values (1, 'Loja', 'S'),"
           " (2, 'Outra', 'N');"
           "insert into tabela_desconto (tabela_desconto_id, descricao) values (5, 'Varejo'),"
           " (6, 'Atacado');"
           "insert into tipospgto (tipospgto_id, descricao, tipo) values (1, 'A vista', 'V'),"
           " (2, 'Cartao', 'C');"
           "insert into formapgto (formapgto_id, descricao) values (1, 'Dinheiro'),"
           " (2, 'Credito');"
           "insert into formapgto_tipospgto (formapgto_tipospgto_id, tipospgto_id, formapgto_id)"
           " values (1, 1, 1), (2, 2, 2);"
           "insert into empresa_tab_desconto (tabela_desconto_id, empresa_id, filial_id,"
           " formapgto_tipospgto_id, padrao, aceita)"
           " values (5, 0, 1, 1, 'S', 'S'), (5, 0, 0, 2, 'N', 'S'), (6, 7, 1, 2, 'N', 'S');"
           "insert into grupo (grupo_id, descricao) select seq, concat('Grupo ', seq) from "
           "seq_1_to_" +
           std::to_string(kGroups) +
           ";"
           "insert into produto (produto_id, barras, descricao, grupo_id, preco_vnd, preco2,"
           " preco3, preco_cmp_un, preco_pro, desconto, dtiniciopromocao, valid_pro)"
           " select seq, lpad(seq, 13, '0'), concat('Produto numero ', seq), 1 + seq % " +
           std::to_string(kGroups) +
           ", 1 + (seq % 1000) / 7, 0.95 * (1 + (seq % 1000) / 7), 0.9 * (1 + (seq % 1000) / 7),"
           " 0.6 * (1 + (seq % 1000) / 7), if(seq % 3 = 0, 0.85 * (1 + (seq % 1000) / 7), 0),"
           " if(seq % 5 = 0, 3, 0),"
           " case seq % 6 when 0 then curdate() - interval 5 day"
           "  when 3 then curdate() - interval 30 day end,"
           " case seq % 6 when 0 then curdate() + interval 10 day"
           "  when 3 then curdate() - interval 20 day end"
           " from seq_1_to_" +
           products +
           ";"
           "insert into barras (barras, produto_id) select concat('8', lpad(seq, 12, '0')), seq"
           " from seq_1_to_" +
           products +
           " where seq % 4 = 0;"
           "insert into precosfilial (filial_id, produto_id, preco, preco_promo, desc_vista,"
           " inicio_promocao, final_promocao)"
           " select 1 + seq % 2, seq, if(seq % 2 = 0, 0, 1.02 * (1 + (seq % 1000) / 7)),"
           " if(seq % 7 = 1, 0.8 * (1 + (seq % 1000) / 7), 0), if(seq % 11 = 1, 4, 0),"
           " curdate() - interval 2 day, curdate() + interval 5 day"
           " from seq_1_to_" +
           products +
           " where seq % 3 <> 0;"
           "insert into descqtde (produto_id, qtde, desconto)"
           " select p.seq, t.qtde, t.desconto from seq_1_to_" +
           products +
           " p join (select 1 qtde, 2 desconto union all select 3, 5 union all select 6, 8) t"
           " where p.seq % 5 = 2 or (p.seq % 5 = 4 and t.qtde > 1);"
           "analyze table produto, barras, precosfilial, descqtde, grupo, empresa_tab_desconto");
}

// The rule sets of table 5, replaced for each size: a mix of price levels, surcharges,
// automatic discounts, and promotion, quantity and cash discounts allowed, some under the
// lowest-price rule. Product rules go to the lowest product ids, group rules to the
// lowest group ids.
void fillRules(const test::TestDatabase& db, const Size& size) {
    const std::string mix =
        "case seq % 20 when 0 then 2 when 1 then 3 when 2 then 10 else 1 end,"
        " if(seq % 10 = 3, 5, 0), if(seq % 10 < 3, 2 + seq % 8, 0), 15,"
        " if(seq % 2 = 0, 'S', 'N'), if(seq % 3 = 0, 'S', 'N'), if(seq % 5 < 2, 'S', 'N'),"
        " if(seq % 4 = 1, 'S', 'N')";
    const std::string columns = "pratica_preco, acrescimo, desconto, desconto_maximo,"
                                " permite_promocao, permite_desc_qtde, permite_desc_avista,"
                                " pratica_menor_preco";
    const std::string table = std::to_string(kDiscountTable);
    db.run("truncate table prod_tabela_desconto;"
           "truncate table grupo_tabela_desconto;"
           "insert into prod_tabela_desconto (produto_id, tabela_desconto_id, " +
           columns + ") select seq, " + table + ", " + mix + " from seq_1_to_" +
           std::to_string(size.productRules) +
           ";"
           "insert into grupo_tabela_desconto (grupo_id, tabela_desconto_id, " +
           columns + ") select seq, " + table + ", " + mix + " from seq_1_to_" +
           std::to_string(size.groupRules) +
           ";"
           "analyze table prod_tabela_desconto, grupo_tabela_desconto");
}

// Waits until the server has written the pages the fill changed: its background flushing
// would otherwise share the two cores with the timed scans of the size just filled, and
// not with those of the sizes before it.
void settle(BareSession& admin) {
    admin.send("set global innodb_max_dirty_pages_pct = 0");
    const auto start = Clock_::now();
    const std::string dirty = "select variable_value from information_schema.global_status "
                              "where variable_name = 'INNODB_BUFFER_POOL_PAGES_DIRTY'";
    while (std::stol(admin.firstColumn(dirty).at(0)) > 0 &&
           Clock_::now() - start < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::seconds(2));
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A statement that fetches a whole rule set of the table, as the engine's set-up once did.
// The general log drops the blanks a statement starts with.
bool isRuleSetFetch(const std::string& sql) {
    return startsWith(sql, "select grupo_id, tabela_desconto_id,") ||
           startsWith(sql, "select produto_id, tabela_desconto_id,");
}

struct Options {
    std::optional<int> productRules; // only the size with this many product rules
    std::string recordAnswers, checkAnswers;
    bool answersOnly = false; // no timing
};

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--answers-only") {
            options.answersOnly = true;
            --i;
            continue;
        }
        if (i + 1 >= argc)
            throw std::invalid_argument(name + " needs a value");
        const std::string value = argv[i + 1];
        if (name == "--rules")
            options.productRules = std::stoi(value);
        else if (name == "--record-answers")
            options.recordAnswers = value;
        else if (name == "--check-answers")
            options.checkAnswers = value;
        else
            throw std::invalid_argument("unknown option " + name);
    }
    if (options.productRules &&
        std::none_of(std::begin(kSizes), std::end(kSizes),
                     [&](const Size& size) { return size.productRules == *options.productRules; }))
        throw std::invalid_argument("--rules takes 1000, 20000 or 100000");
    return options;
}

struct Kind {
    const char* name = "";
    std::vector<std::string> barcodes;
    std::vector<std::vector<std::string>> statements; // per barcode, as the server saw them
    std::vector<double> scanMicros, floorMicros, rows, rowsRead;
    std::vector<double> scanFaults, floorFaults, scanCpuMicros, floorCpuMicros;
};

// Each size draws its own barcodes, so that one size can be run alone.
std::vector<Kind> pickBarcodes(const Size& size) {
    std::mt19937 random(20260310 + size.productRules);
    auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    char text[32];
    std::vector<Kind> kinds(3);
    kinds[0].name = "product rule";
    kinds[1].name = "product rule, add. barcode";
    kinds[2].name = "group rule";
    for (int i = 0; i < size.barcodesPerKind; ++i) {
        std::snprintf(text, sizeof text, "%013d", pick(1, size.productRules));
        kinds[0].barcodes.push_back(text);
        // Every fourth product has an additional barcode.
        std::snprintf(text, sizeof text, "8%012d", 4 * pick(1, size.productRules / 4));
        kinds[1].barcodes.push_back(text);
        // A product's group is 1 + its id modulo the group count: these land in groups
        // with a rule, above every product rule.
        const int product =
            kLargestProductRuleCount + kGroups * pick(1, 19) + pick(0, size.groupRules - 1);
        std::snprintf(text, sizeof text, "%013d", product);
        kinds[2].barcodes.push_back(text);
    }
    return kinds;
}

// A scan that does not look its rule up in table 5, answers without a price by the rule
// path or fetches a rule set whole measures something else than the rule path.
void checkRulePath(const std::string& barcode, const std::vector<std::string>& statements,
                   const ScanAnswers::Record& answer) {
    const std::string ruleOfTable =
        "tabela_desconto_id = " + std::to_string(kDiscountTable) + " and ";
    const bool tableInForce =
        std::any_of(statements.begin(), statements.end(), [&](const std::string& sql) {
            return sql.find(ruleOfTable) != std::string::npos;
        });
    if (!tableInForce || answer.answer != ScanAnswers::Record::Answer::price ||
        answer.path != "rule")
        throw std::runtime_error("barcode " + barcode + " did not take the rule path of table " +
                                 std::to_string(kDiscountTable) + " with a price");
    if (std::any_of(statements.begin(), statements.end(), isRuleSetFetch))
        throw std::runtime_error("barcode " + barcode + " fetched a whole rule set");
}

std::string sizeKey(const Size& size) {
    return std::to_string(size.productRules) + " ";
}

void noteAnswer(AnswerList& answers, const Size& size, const Kind& kind, const std::string& barcode,
                const ScanAnswers::Record& answer) {
    answers.add(sizeKey(size) + kind.name + " " + barcode,
                {answer.description, answer.price, answer.path, answer.explanation});
}

// Compares with the recorded answers of the sizes run; prints what differs.
bool sameAsRecorded(const AnswerList& answers, const std::string& path,
                    const std::vector<const Size*>& sizes) {
    std::vector<std::string> expected;
    for (const Size* size : sizes) {
        const std::vector<std::string> lines = AnswerList::read(path, sizeKey(*size));
        if (lines.empty())
            throw std::runtime_error(path + " holds no answers for " +
                                     std::to_string(size->productRules) + " rules");
        expected.insert(expected.end(), lines.begin(), lines.end());
    }
    const std::vector<std::string> differences = answers.differences(expected);
    for (const std::string& line : differences)
        std::printf("%s\n", line.c_str());
    std::printf("answers of %zu scans: %s\n", answers.lines().size(),
                differences.empty() ? "all as recorded" : "DIFFERENT from the recorded ones");
    return differences.empty();
}

void printHeader() {
    // Faults and CPU time are medians per scan, of the program and of the floor.
    std::printf("%-16s %-27s %10s %8s %8s %10s %10s %10s %10s %6s %6s %8s %8s %8s %8s\n", "rules",
                "kind", "statements", "rows", "read", "median us", "p99 us", "floor med",
                "floor p99", "ratio", "x 1k", "faults", "fl. flt", "cpu us", "fl. cpu");
}

// One row per kind; `firstSize` holds the medians of the 1,000-rule size, once timed.
void printSize(const Size& size, const std::vector<Kind>& kinds, std::vector<double>& firstSize) {
    char rules[32];
    std::snprintf(rules, sizeof rules, "%d + %d", size.productRules, size.groupRules);
    const bool first = firstSize.empty() && size.productRules == kSizes[0].productRules;
    for (size_t k = 0; k < kinds.size(); ++k) {
        const Kind& kind = kinds[k];
        std::vector<size_t> counts;
        for (const auto& statements : kind.statements)
            counts.push_back(statements.size());
        const auto [fewest, most] = std::minmax_element(counts.begin(), counts.end());
        char range[24];
        std::snprintf(range, sizeof range, "%zu-%zu", *fewest, *most);
        const double median = percentile(kind.scanMicros, 0.5);
        const double floorMedian = percentile(kind.floorMicros, 0.5);
        if (first)
            firstSize.push_back(median);
        char toFirst[16] = "-";
        if (k < firstSize.size())
            std::snprintf(toFirst, sizeof toFirst, "%.2f", median / firstSize[k]);
        std::printf("%-16s %-27s %10s %8.0f %8.0f %10.1f %10.1f %10.1f %10.1f %6.2f %6s %8.0f "
                    "%8.0f %8.0f %8.0f\n",
                    rules, kind.name, range, percentile(kind.rows, 0.5),
                    percentile(kind.rowsRead, 0.5), median, percentile(kind.scanMicros, 0.99),
                    floorMedian, percentile(kind.floorMicros, 0.99), median / floorMedian, toFirst,
                    percentile(kind.scanFaults, 0.5), percentile(kind.floorFaults, 0.5),
                    percentile(kind.scanCpuMicros, 0.5), percentile(kind.floorCpuMicros, 0.5));
    }
}

int run(const Options& options) {
    // As the program does at start.
    test::TestDatabase db;
    std::printf("filling the store: %d products in %d groups\n", kProducts, kGroups);
    fillStore(db);
    // The rule engine reads the branch from the settings file at every scan.
    TempFolder folder;
    TConfigSistemaYOR settings(folder.write("sistema_yor.ini", "[FilialMatriz]\nCodLogica=1\n"));

    Connection conexao(db.parameters());
    LogPrompter prompter;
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
    // Statements go out on both connections: the rule engine's scalar look-ups and the
    // quantity tiers run on the data module's own.
    const std::vector<std::string> sessions{connectionId(conexao),
                                            connectionId(dmGerente.bancodeDados())};
    BareSession bare(db.parameters());

    std::vector<const Size*> sizesRun;
    AnswerList answerList;
    std::vector<double> firstSize;
    if (!options.answersOnly)
        printHeader();
    for (const Size& size : kSizes) {
        if (options.productRules && *options.productRules != size.productRules)
            continue;
        sizesRun.push_back(&size);
        fillRules(db, size);
        const auto settling = Clock_::now();
        settle(bare);
        std::printf("%d rules: the server settled in %.1f s\n", size.productRules,
                    microsBetween(settling, Clock_::now()) / 1e6);
        std::vector<Kind> kinds = pickBarcodes(size);
        // Warms up; the first also finds the default table, which stays in force.
        priceQuery.ConsultarPreco(1, kinds[0].barcodes[0]);
        answers.takeLastAnswer();

        {
            StatementLog log(db.parameters(), sessions);
            for (Kind& kind : kinds)
                for (const std::string& barcode : kind.barcodes) {
                    kind.statements.push_back(
                        log.capture([&] { priceQuery.ConsultarPreco(1, barcode); }));
                    const ScanAnswers::Record answer = answers.takeLastAnswer();
                    checkRulePath(barcode, kind.statements.back(), answer);
                    noteAnswer(answerList, size, kind, barcode, answer);
                }
        }
        if (options.answersOnly)
            continue;
        // What the server reads for a scan does not depend on the machine's other load.
        for (Kind& kind : kinds)
            for (const auto& statements : kind.statements)
                kind.rowsRead.push_back(static_cast<double>(bare.rowsReadBy([&] {
                    for (const std::string& sql : statements)
                        bare.send(sql);
                })));

        for (int round = 0; round < size.rounds; ++round)
            for (Kind& kind : kinds)
                for (size_t i = 0; i < kind.barcodes.size(); ++i) {
                    const long faultsBefore = minorPageFaults();
                    const double cpuBefore = threadCpuMicros();
                    const auto start = Clock_::now();
                    priceQuery.ConsultarPreco(1, kind.barcodes[i]);
                    kind.scanMicros.push_back(microsBetween(start, library.answeredAt));
                    const double cpuBetween = threadCpuMicros();
                    const long faultsBetween = minorPageFaults();
                    kind.scanFaults.push_back(faultsBetween - faultsBefore);
                    kind.scanCpuMicros.push_back(cpuBetween - cpuBefore);
                    double floor = 0;
                    uint64_t rows = 0;
                    for (const std::string& sql : kind.statements[i]) {
                        const auto sent = Clock_::now();
                        rows += bare.send(sql);
                        floor += microsBetween(sent, Clock_::now());
                    }
                    kind.floorFaults.push_back(minorPageFaults() - faultsBetween);
                    kind.floorCpuMicros.push_back(threadCpuMicros() - cpuBetween);
                    kind.floorMicros.push_back(floor);
                    kind.rows.push_back(static_cast<double>(rows));
                }

        printSize(size, kinds, firstSize);
        std::fflush(stdout);
    }

    if (!options.recordAnswers.empty()) {
        answerList.write(options.recordAnswers);
        std::printf("answers of %zu scans written to %s\n", answerList.lines().size(),
                    options.recordAnswers.c_str());
    }
    if (!options.checkAnswers.empty() &&
        !sameAsRecorded(answerList, options.checkAnswers, sizesRun))
        return 1;
    return 0;
}

} // namespace
} // namespace precivox

int main(int argc, char** argv) {
    try {
        return precivox::run(precivox::parseOptions(argc, argv));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "rule_path_bench: %s\n", error.what());
        return 1;
    }
}
