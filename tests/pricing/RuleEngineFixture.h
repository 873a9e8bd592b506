#pragma once

#include "Connection.h"
#include "FakePanel.h"
#include "Query.h"
#include "TConfigSistemaYOR.h"
#include "TdmGerente.h"
#include "TempFolder.h"
#include "TestDatabase.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace precivox::test {

inline std::string readSourceFile(const std::string& relative) {
    std::ifstream file(std::string(PRECIVOX_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    if (text.str().empty())
        throw std::runtime_error("cannot read " + relative);
    return text.str();
}

// The store's tables on a fresh test database, the main window's connection and queries,
// and the manager data module on the same database with a settings file naming branch 1
// (the promotion look-up reads it at every call).
struct RuleEngineFixture : ::testing::Test {
    TestDatabase database;
    FakePrompter prompter;
    Connection CONEXAO{database.parameters()};
    Query QPesquisaProd{CONEXAO};
    Query QTemp2{CONEXAO};
    TempFolder folder;
    TConfigSistemaYOR settings{folder.write("sistema_yor.ini", "[FilialMatriz]\nCodLogica=1\n")};
    TdmGerente dmGerente{prompter, settings};

    void SetUp() override {
        database.run(readSourceFile("data/sql/schema.sql"));
        dmGerente.bancodeDados().parameters() = database.parameters();
        dmGerente.bindQDSP(CONEXAO);
    }
};

} // namespace precivox::test
