/*
 * Tests the parsing of :name parameters out of SQL text and their replacement. parseParameters
 * lists each name once, in the case of its first use, skipping quoted text, comments, := and ::,
 * with the backslash mode deciding where a quoted literal ends; expandParameters replaces each
 * occurrence through a caller-given function and raises DatabaseError for a name not in the list.
 */
#include "SqlParameters.h"

#include "Errors.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace precivox {
namespace {

// Collects the parsed names in list order for comparison.
std::vector<std::string> names(const SqlParameters& parameters) {
    std::vector<std::string> result;
    for (const auto& p : parameters)
        result.push_back(p.name);
    return result;
}

TEST(SqlParameters, ListsNamesInOrderOfFirstAppearance) {
    constexpr auto on = BackslashEscapes::on;
    constexpr auto off = BackslashEscapes::off;
    // A -- starts a comment only before whitespace, so 3--:k names k while 3--\t:k hides it; cases
    // default to backslash escapes on.
    const struct {
        const char* sql;
        std::vector<std::string> names;
        BackslashEscapes backslashes = BackslashEscapes::on;
    } cases[] = {
        {"select * from t where a = :b and c = :a or d = :B", {"b", "a"}},
        {"select ':x', \":y\", `:z`, 'it''s :q', \"say \\\" :w\" from t where a = :real", {"real"}},
        {"select 1 -- :c\n, :d # :e\n, /* :f */ :g", {"d", "g"}},
        {"select @v := 1, a::b, :pid", {"pid"}},
        {"select 3--:k", {"k"}},
        {"select 3--\t:k\n, :m", {"m"}},
        {"select ':unclosed", {}},
        // A barcode \":x as each mode escapes it: the colon stays inside the literal.
        {"select 1 where b = \"\\\\\\\":x\"", {}, on},
        {"select 1 where b = \"\\\"\":x\"", {}, off},
        // Where a backslash is an ordinary character it ends nothing and escapes nothing.
        {"select \"\\\" :p, '\\' :q", {"p", "q"}, off},
        {"select \"\\\" :p\"", {}, on},
    };
    for (const auto& c : cases) {
        SqlParameters parameters = parseParameters(c.sql, c.backslashes);
        EXPECT_EQ(names(parameters), c.names) << c.sql;
        // Parsing only names parameters; every value starts null.
        for (const auto& p : parameters)
            EXPECT_TRUE(p.value.isNull()) << c.sql;
    }
}

TEST(SqlParameters, ReplacesOnlyTheParameters) {
    // :a and :A are one parameter at index 0, and :b is index 1.
    SqlParameters parameters = parseParameters("select :a, ':a', :A, :b -- :b\n");
    parameters[0].value = 1;
    parameters[1].value = "x";
    auto literal = [](const Variant& v) { return "<" + v.toText() + ">"; };
    // Every :a and :A becomes <1>, while the quoted ':a' and the commented :b stay as written.
    EXPECT_EQ(expandParameters("select :a, ':a', :A, :b -- :b\n", parameters, literal),
              "select <1>, ':a', <1>, <x> -- :b\n");
    // A name absent from the list cannot be expanded.
    EXPECT_THROW(expandParameters("select :missing", parameters, literal), DatabaseError);
}

} // namespace
} // namespace precivox
