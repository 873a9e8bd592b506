/*
 * Checks the main window's start-up and close: reading the settings file, deciphering the
 * password, connecting, reading the branch code and starting the terminal library. It also checks
 * what keeps working when the password or the database fails, and the default connection
 * parameters when no settings file exists.
 */
#include "TFLeitorProdutos.h"

#include "Cipher.h"
#include "ConnectionSettings.h"
#include "DatabaseSettings.h"
#include "ErrorReporting.h"
#include "FakePanel.h"
#include "FakeTerminalLibrary.h"
#include "FixedClock.h"
#include "TConfigSistemaYOR.h"
#include "TempFolder.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>
#include <list>
#include <sstream>

namespace precivox {
namespace {

using test::FakePanel;
using test::FakePrompter;
using test::FakeTerminalLibrary;

// The main window's start-up and close against the test server, with a settings file
// of the test's own.
struct StartUp : ::testing::Test {
    TempFolder folder;
    // One for each form made, outliving it.
    std::list<TConfigSistemaYOR> readers;
    FakeTerminalLibrary library;
    FakePanel panel;
    FakePrompter prompter;
    // Boxes go through TickBoxes to the fake prompter, whose shown boxes the tests check.
    TickBoxes boxes{prompter};
    test::FixedClock clock;
    // Set by the form's end callback, which FormClose must call.
    bool ended = false;

    std::unique_ptr<TFLeitorProdutos> makeForm(const std::string& settings) {
        // Every form made writes the same file name anew.
        auto file = folder.write("sistema_yor.ini", settings);
        auto dm = std::make_unique<TdmGerente>(boxes, readers.emplace_back(file));
        return std::make_unique<TFLeitorProdutos>(
            std::move(dm), TFLeitorProdutos::Services{library, panel, boxes, clock, file,
                                                      [this] { ended = true; }});
    }

    // Section and key names use other letter cases than elsewhere, with spaces around "=" and
    // quotes around the database name, which start-up must still read.
    static std::string settingsFor(const ConnectionParameters& server, const std::string& senha,
                                   const std::string& codLogica) {
        return "[IP]\nLocal = " + server.host + "\ndatabase=\"" + server.database +
               "\"\nsenha=" + senha + "\n[filialmatriz]\nCodLogica=" + codLogica + "\n";
    }
};

TEST_F(StartUp, OpensTheConnectionAndReadsTheBranch) {
    test::TestDatabase database;
    auto server = database.parameters();
    const struct {
        const char* codLogica;
        int32_t expected;
    } branches[] = {{" 7 ", 7}, {"0x1A", 26}, {"$1A", 26}, {"abc", 0}};
    for (const auto& branch : branches) {
        auto form = makeForm(
            settingsFor(server, CifraSenha("E", server.password, kPasswordKey), branch.codLogica));
        // A discount table chosen before start-up is dropped by FormCreate: the table goes back to
        // 0 and is not chosen.
        form->chooseDiscountTable({9, "", "S"});
        EXPECT_TRUE(runReported(prompter, [&] { form->FormCreate(); }));
        EXPECT_TRUE(library.started);
        EXPECT_TRUE(form->conexao()->connected());
        EXPECT_EQ(form->pricing().FCodLogica(), branch.expected) << branch.codLogica;
        EXPECT_EQ(form->pricing().FTabelaDesconto(), 0);
        EXPECT_FALSE(form->configurationTarget().chosen());
    }
    // None of the four start-ups showed a box.
    EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(StartUp, PasswordThatDoesNotDecodeStopsAfterTheHost) {
    // senha is empty, so there is no enciphered value to decipher.
    auto form = makeForm("[ip]\nlocal=127.0.0.1\ndatabase=loja\nsenha=\n"
                         "[FilialMatriz]\nCodLogica=5\n");
    EXPECT_FALSE(runReported(prompter, [&] { form->FormCreate(); }));
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].text,
              "The database password (key \"senha\" of section \"ip\") is not an enciphered "
              "value: write there what precivox --encipher-password prints.");
    EXPECT_EQ(prompter.boxes[0].caption, "Precivox");
    // Start-up stopped before the branch and before connecting, but the host and database were
    // already read; the password was not taken from the file.
    EXPECT_EQ(form->pricing().FCodLogica(), 0);
    EXPECT_FALSE(form->conexao()->connected());
    const auto& parameters = form->conexao()->parameters();
    EXPECT_EQ(parameters.host, "127.0.0.1");
    EXPECT_EQ(parameters.database, "loja");
    EXPECT_EQ(parameters.password, "907381kzt");
}

TEST_F(StartUp, UnreachableDatabaseIsReportedAndTerminalsAreStillServed) {
    // Nothing listens on 127.0.0.2: the connection is refused at once. The terminal library
    // and the branch come before the connection, so both are in place when it fails.
    auto form = makeForm("[ip]\nlocal=127.0.0.2\n[FilialMatriz]\nCodLogica=5\n");
    EXPECT_FALSE(runReported(prompter, [&] { form->FormCreate(); }));
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_NE(prompter.boxes[0].text.find("127.0.0.2"), std::string::npos)
        << prompter.boxes[0].text;
    EXPECT_FALSE(form->conexao()->connected());
    EXPECT_TRUE(library.started);
    EXPECT_EQ(form->pricing().FCodLogica(), 5);

    // Slot 0 holds terminal 7 at 10.0.0.7. A Timer2 tick lists it on the panel and sends it ALIVE
    // even though the database is down.
    library.setSlot(0, 7, "10.0.0.7");
    library.table.count = 1;
    form->polling().Timer2Timer();
    EXPECT_EQ(panel.lines, std::vector<std::string>{"10.0.0.7:7"});
    EXPECT_EQ(library.sentTo("ALIVE"), std::vector<int32_t>{7});
}

TEST_F(StartUp, WithoutASettingsFileTheDefaultsAreUsed) {
    // Parameters only: the default host is a store's private address, never connected to.
    ConnectionParameters parameters = initialConnectionParameters();
    readConnectionSettings(folder.path() / "missing.ini", parameters);
    EXPECT_EQ(parameters.host, "192.168.0.3");
    EXPECT_EQ(parameters.database, "gerente");
    EXPECT_EQ(parameters.user, "root");
    EXPECT_EQ(parameters.port, 3306u);
    // What "7E90C55B1AD8F3E06B2C" unscrambles to with the key "QXW".
    EXPECT_EQ(parameters.password, "\x43\x0D\x46\xEF\x66\xCB\xBD\x52\x10");
}

TEST_F(StartUp, CloseReleasesTheDataModuleAndTheConnectionAndEnds) {
    test::TestDatabase database;
    auto server = database.parameters();
    auto form = makeForm(settingsFor(server, CifraSenha("E", server.password, kPasswordKey), "1"));
    ASSERT_TRUE(runReported(prompter, [&] { form->FormCreate(); }));
    ASSERT_NE(form->dmGerente(), nullptr);
    // Closing releases the data module and the connection, then calls the end callback.
    form->FormClose();
    EXPECT_EQ(form->dmGerente(), nullptr);
    EXPECT_EQ(form->conexao(), nullptr);
    EXPECT_TRUE(ended);
}

} // namespace
} // namespace precivox
