#include "DatabaseSettings.h"

#include "Cipher.h"
#include "Errors.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

namespace precivox {
namespace {

TEST(DatabaseSettings, StartsWithTheInitialParameters) {
    DatabaseSettings settings;
    EXPECT_EQ(settings.database, "gerente");
    EXPECT_EQ(settings.host, "192.168.0.3");
    EXPECT_EQ(settings.password, "907381kzt");
}

TEST(DatabaseSettings, MissingKeysGiveTheDefaults) {
    // What "7E90C55B1AD8F3E06B2C" unscrambles to with the key "QXW".
    const std::string defaultPassword = "\x43\x0D\x46\xEF\x66\xCB\xBD\x52\x10";
    TempFolder folder;
    auto withoutIp = folder.write("other.ini", "[FilialMatriz]\nCodLogica=3\n");
    for (const auto& file : {folder.path() / "none.ini", withoutIp}) {
        DatabaseSettings settings{"x", "y", "z", ""};
        readDatabaseSettings(file, settings);
        EXPECT_EQ(settings.database, "gerente") << file;
        EXPECT_EQ(settings.host, "192.168.0.3") << file;
        EXPECT_EQ(settings.password, defaultPassword) << file;
        EXPECT_EQ(settings.passwordNote, kSenhaMissingNote) << file;
        EXPECT_FALSE(senhaWritten(file)) << file;
    }
    // Commented out, as the packaged example has it.
    auto commented = folder.write("commented.ini", "[ip]\nlocal=127.0.0.1\n;senha=0A1B\n");
    EXPECT_FALSE(senhaWritten(commented));
}

TEST(DatabaseSettings, ReadsTheSectionAndCutsEachValueTo255) {
    TempFolder folder;
    auto file = folder.write("settings.ini", "[IP]\nDatabase=loja\nLOCAL=servidor\nsenha=" +
                                                 scramblePassword("segredo", "QXW", 9) + "\n");
    DatabaseSettings settings;
    readDatabaseSettings(file, settings);
    EXPECT_EQ(settings.database, "loja");
    EXPECT_EQ(settings.host, "servidor");
    EXPECT_EQ(settings.password, "segredo");
    EXPECT_EQ(settings.passwordNote, "");
    EXPECT_TRUE(senhaWritten(file));

    writeFile(file, "[ip]\ndatabase=" + std::string(300, 'd') + "\nlocal=" + std::string(300, 'h') +
                        "\nsenha=" + scramblePassword(std::string(300, 'p'), "QXW", 9) + "\n");
    readDatabaseSettings(file, settings);
    EXPECT_EQ(settings.database, std::string(255, 'd'));
    EXPECT_EQ(settings.host, std::string(255, 'h'));
    EXPECT_EQ(settings.password, std::string(255, 'p'));
}

// The message names the way out and never echoes the value: a password typed in clear
// would otherwise reach the log.
TEST(DatabaseSettings, BadSenhaLeavesThePasswordAsItWas) {
    TempFolder folder;
    for (const std::string senha : {"", "12G1", "$S3cret-in-clear"}) {
        auto file = folder.write("settings.ini",
                                 "[ip]\ndatabase=loja\nlocal=servidor\nsenha=" + senha + "\n");
        DatabaseSettings settings;
        try {
            readDatabaseSettings(file, settings);
            ADD_FAILURE() << "no error for '" << senha << "'";
        } catch (const ConversionError& error) {
            EXPECT_STREQ(error.what(),
                         "The database password (key \"senha\" of section \"ip\") is not an "
                         "enciphered value: write there what precivox --encipher-password prints")
                << senha;
        }
        EXPECT_EQ(settings.database, "loja") << senha;
        EXPECT_EQ(settings.host, "servidor") << senha;
        EXPECT_EQ(settings.password, "907381kzt") << senha;
        EXPECT_EQ(settings.passwordNote, kSenhaNotEncipheredNote) << senha;
    }
}

} // namespace
} // namespace precivox
