/*
 * Checks that readScaleLabelLayout reads the [Etiquetas] section of a settings file into a layout
 * and logs one summary line. When a key cannot be read, it logs that key and then a note that the
 * section is ignored. Each case runs under its own LogCapture, compares the captured text exactly
 * and compares the layout's prefixes.
 */
#include "ScaleLabelSettings.h"

#include "LogCapture.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

namespace precivox {
namespace {

TEST(ScaleLabelSettings, ReadsTheSectionOrLogsTheKeyItCannotRead) {
    TempFolder folder;
    // This line is appended to every refusal message, so a refused section always ends with it and
    // yields no layout.
    const std::string ignored = "; section ignored, scale labels are not read\n";
    const struct {
        const char* name;
        std::filesystem::path file;
        std::vector<std::string> prefixes; // empty: no layout
        // This is the whole expected log. Empty means nothing may be logged, as when the file or
        // the section is absent.
        std::string log;
    } cases[] = {
        {"no file", folder.path() / "none.ini", {}, ""},
        {"no section", folder.write("a.ini", "[ip]\nlocal=127.0.0.1\n"), {}, ""},
        {"the worked example",
         folder.write("b.ini", "[Etiquetas]\nPrefixos=2\nCodigo=2-6\nBusca=barras\n"),
         {"2"},
         "settings [Etiquetas]: labels start with 2, item code in digits 2-6, product found by "
         "barras\n"},
        {"several prefixes, names in any case",
         folder.write("c.ini", "[etiquetas]\nprefixos=20, 21 29\nCODIGO=3-7\nbusca=produto_id\n"),
         {"20", "21", "29"},
         "settings [Etiquetas]: labels start with 20 21 29, item code in digits 3-7, product "
         "found by produto_id\n"},
        {"malformed positions",
         folder.write("d.ini", "[Etiquetas]\nPrefixos=2\nCodigo=2-13\nBusca=barras\n"),
         {},
         "settings [Etiquetas] Codigo=2-13 is not FIRST-LAST, positions from 1 to 12" + ignored},
        {"a key missing",
         folder.write("e.ini", "[Etiquetas]\nPrefixos=2\nBusca=barras\n"),
         {},
         "settings [Etiquetas] Codigo is missing" + ignored},
        {"a file that cannot be read",
         folder.path(),
         {},
         "settings [Etiquetas]: settings file " + folder.path().string() +
             " cannot be read: Is a directory" + ignored},
    };
    for (const auto& c : cases) {
        test::LogCapture log;
        const auto layout = readScaleLabelLayout(c.file);
        EXPECT_EQ(log.text(), c.log) << c.name;
        // A missing layout is mapped to an empty list, so one comparison covers both outcomes. The
        // log check is what tells the cases apart.
        EXPECT_EQ(layout ? layout->prefixes : std::vector<std::string>{}, c.prefixes) << c.name;
    }
}

} // namespace
} // namespace precivox
