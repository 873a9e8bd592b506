/*
 * Checks how the discount-table list is read and how the mark column behaves. readDiscountTables
 * drops rows whose apagado is 'S', returns the rest in id order with their description bytes
 * unchanged and every mark set to 'N', and leaves its query holding kSelecionarTabelaSql. A
 * database without the table makes the read throw. isMarked, toggledMark and firstMarked are
 * checked against one table of marks.
 */
#include "DiscountTables.h"

#include "Errors.h"
#include "TestDatabase.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace precivox {
namespace {

TEST(DiscountTables, ListsTheTablesNotDeletedUnmarkedWithTheirLatin1Descriptions) {
    test::TestDatabase db;
    db.loadSchema();
    // Only row 4 has apagado 'S'. Row 9's flag 'x' still lists it, so the exact 'S' is the only
    // value that excludes a row.
    db.run("insert into tabela_desconto (tabela_desconto_id, descricao, apagado) values"
           " (3, 'ATACADO', 'N'), (4, 'BLACK FRIDAY', 'S'),"
           " (5, concat('CART', char(195), 'O'), 'N'), (9, 'FUNCION', 'x')");
    Connection conexao(db.parameters());
    Query QTabela(conexao);

    const auto rows = readDiscountTables(QTabela);
    ASSERT_EQ(rows.size(), 3u);
    // Row 5's description holds one byte built by char(195) on the server. The expectation
    // compares that raw byte, not a multi-byte text form.
    const DiscountTableRow expected[] = {
        {3, "ATACADO", "N"}, {5, "CART\xC3O", "N"}, {9, "FUNCION", "N"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].tabela_desconto_id, expected[i].tabela_desconto_id) << i;
        EXPECT_EQ(rows[i].descricao, expected[i].descricao) << i;
        EXPECT_EQ(rows[i].Marca, "N") << i;
    }
    EXPECT_EQ(QTabela.sqlText(), kSelecionarTabelaSql);
}

TEST(DiscountTables, AnUnreadableListRaises) {
    test::TestDatabase db; // no tables at all
    Connection conexao(db.parameters());
    Query QTabela(conexao);
    // Without loadSchema there is no tabela_desconto table, and the read throws DatabaseError
    // instead of returning an empty list.
    EXPECT_THROW(readDiscountTables(QTabela), DatabaseError);
}

TEST(DiscountTables, MarksCountExactlyButAreFoundIgnoringCase) {
    const struct {
        const char* mark;
        bool counted;
        const char* afterF5;
        bool found;
    } cases[] = {{"N", false, "S", false}, {"S", true, "N", true},  {"s", false, "N", true},
                 {"n", false, "N", false}, {"", false, "N", false}, {"Sx", false, "N", true}};
    // Only exactly "S" counts as marked. F5 turns exactly "N" into "S" and everything else into
    // "N". firstMarked also finds "s" and "Sx", but not "n" or "".
    for (const auto& c : cases) {
        EXPECT_EQ(isMarked(c.mark), c.counted) << "'" << c.mark << "'";
        EXPECT_EQ(toggledMark(c.mark), c.afterF5) << "'" << c.mark << "'";
        EXPECT_EQ(firstMarked({{1, "A", c.mark}}).has_value(), c.found) << "'" << c.mark << "'";
    }
}

} // namespace
} // namespace precivox
