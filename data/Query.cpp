/*
 * Holds a statement's text and its parameters, and runs it on a connection. Every change to the
 * text closes the result and marks the parameter list stale. params() then parses it again on its
 * next use, which gives fresh null parameters, so values set earlier are lost.
 */
#include "Query.h"

#include "SqlLiteral.h"

#include <utility>

namespace precivox {

void Query::setSql(std::string text) {
    sql_ = std::move(text);
    statementChanged();
}

void Query::clearSql() {
    sql_.clear();
    statementChanged();
}

void Query::addSql(std::string_view line) {
    sql_ += line;
    sql_ += "\r\n";
    statementChanged();
}

SqlParameters& Query::params() {
    return const_cast<SqlParameters&>(std::as_const(*this).params());
}

const SqlParameters& Query::params() const {
    if (!paramsCurrent_) {
        params_ = parseParameters(sql_);
        paramsCurrent_ = true;
    }
    return params_;
}

void Query::open() {
    // Closed first, so that no earlier result stays open if the statement fails.
    close();
    auto literal = [this](const Variant& value) { return sqlLiteral(connection_, value); };
    // Read as the server will read it, or a literal holding a colon could become a
    // parameter.
    const BackslashEscapes backslashes = connection_.backslashEscapes();
    setRows(connection_.execute(expandParameters(sql_, params(), literal, backslashes)));
}

void Query::statementChanged() {
    close();
    paramsCurrent_ = false;
}

} // namespace precivox
