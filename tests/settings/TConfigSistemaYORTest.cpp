#include "TConfigSistemaYOR.h"

#include "Errors.h"
#include "IniProfile.h"
#include "SettingsFileBesideProgram.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

namespace precivox {
namespace {

namespace fs = std::filesystem;

class CurrentFolderChange {
public:
    explicit CurrentFolderChange(const fs::path& folder) : previous_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~CurrentFolderChange() {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
    }
    CurrentFolderChange(const CurrentFolderChange&) = delete;
    CurrentFolderChange& operator=(const CurrentFolderChange&) = delete;

private:
    fs::path previous_;
};

TEST(SettingsFileBesideProgram, IsInTheProgramsFolderWhateverTheCurrentOne) {
    TempFolder current;
    current.write("sistema_yor.ini", "[ip]\nlocal=current\n");
    CurrentFolderChange change(current.path());
    const SettingsFile file = settingsFileBesideProgram();
    ASSERT_TRUE(file.known()) << file.describe();
    EXPECT_EQ(file.path().filename(), "sistema_yor.ini");
    EXPECT_TRUE(fs::equivalent(file.path().parent_path(), PRECIVOX_TEST_PROGRAM_FOLDER));
    EXPECT_EQ(TConfigSistemaYOR(file).ArquivoIni(), file.path().string());
}

TEST(ConfigSistemaYOR, ReadsItsFileAnewOnEachCall) {
    TempFolder folder;
    const fs::path file = folder.path() / "sistema_yor.ini";
    TConfigSistemaYOR settings(file);
    EXPECT_EQ(settings.ArquivoIni(), file.string());
    EXPECT_EQ(settings.LerString("ip", "local", "default"), "default");
    EXPECT_EQ(settings.LerCodLogica(), "0");

    writeFile(file, "[IP]\nLocal=beside\n");
    EXPECT_EQ(settings.LerString("ip", "local", "default"), "beside");
    writeFile(file, "[ip]\nlocal=edited\n");
    EXPECT_EQ(settings.LerString("ip", "local", "default"), "edited");

    const struct {
        const char* content;
        const char* expected;
    } cases[] = {
        {"[FilialMatriz]\nCodLogica=7\n", "7"},
        {"[FilialMatriz]\nCodLogica= 7 \n", "7"},
        {"[FilialMatriz]\nCodLogica=$1A\n", "26"},
        {"[filialmatriz]\ncodlogica=0x1A\n", "26"},
        {"[FilialMatriz]\nCodLogica=-12\n", "-12"},
        {"[FilialMatriz]\nCodLogica=$FFFFFFFF\n", "-1"},
        {"[FilialMatriz]\nCodLogica=abc\n", "0"},
        {"[FilialMatriz]\nCodLogica=\n", "0"},
        {"[FilialMatriz]\nCodLogica=4294967296\n", "0"},
        {"[ip]\nCodLogica=5\n", "0"},
    };
    for (const auto& c : cases) {
        writeFile(file, c.content);
        EXPECT_EQ(settings.LerCodLogica(), c.expected) << c.content;
    }
}

// There but unreadable (a folder in its place): each key keeps the value this reader last
// read, since a default would price with branch 0; a key it never read has none to keep,
// even when another reader read it.
TEST(ConfigSistemaYOR, KeepsTheValuesItLastReadWhileTheFileCannotBeRead) {
    TempFolder folder;
    const fs::path file = folder.write("sistema_yor.ini", "[FilialMatriz]\nCodLogica=7\n");
    TConfigSistemaYOR settings(file);
    TConfigSistemaYOR another(file);
    EXPECT_EQ(settings.LerCodLogica(), "7");
    EXPECT_EQ(settings.LerString("ip", "local", "default"), "default");

    fs::remove(file);
    fs::create_directory(file);
    EXPECT_EQ(settings.LerCodLogica(), "7");
    EXPECT_EQ(settings.LerString("IP", "Local", "other"), "default");
    EXPECT_THROW(settings.LerString("ip", "database", "default"), SettingsUnreadable);
    EXPECT_THROW(another.LerCodLogica(), SettingsUnreadable);

    fs::remove(file);
    EXPECT_EQ(settings.LerCodLogica(), "0");
}

TEST(ConfigSistemaYOR, WithoutTheProgramsFolderEveryReadRaisesWhy) {
    TConfigSistemaYOR settings(SettingsFile::unknown("no /proc"));
    EXPECT_THROW(settings.ArquivoIni(), Error);
    EXPECT_THROW(settings.LerCodLogica(), Error);
}

} // namespace
} // namespace precivox
