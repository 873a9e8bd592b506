/*
 * Checks that readTerminalAllowList reads the [Terminais] section of a settings file. With no file
 * or no section every address is admitted, and an unreadable file admits none. What cannot be read
 * is logged exactly once per read, with each case using a fresh LogCapture.
 */
#include "TerminalAllowListSettings.h"

#include "LogCapture.h"
#include "TempFolder.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace precivox {
namespace {

uint32_t address(const char* dotted) {
    in_addr parsed{};
    inet_pton(AF_INET, dotted, &parsed);
    return parsed.s_addr;
}

TEST(TerminalAllowListSettings, ReadsTheSectionOnceAndLogsWhatItCannotRead) {
    TempFolder folder;
    const struct {
        const char* name;
        std::filesystem::path file;
        bool admitsStranger;
        std::string log;
    } cases[] = {
        {"no file: every address", folder.path() / "none.ini", true, ""},
        {"no section: every address", folder.write("a.ini", "[ip]\nlocal=127.0.0.1\n"), true, ""},
        {"the section, an entry named",
         folder.write("b.ini", "[Terminais]\nPermitidos=192.168.0.0/24 192.168.0.300\n"), false,
         "settings [Terminais]: Permitidos: \"192.168.0.300\" is not an IPv4 address or network "
         "(A.B.C.D or A.B.C.D/N); ignored\n"},
        {"a file that cannot be read: no address", folder.path(), false,
         "settings [Terminais]: settings file " + folder.path().string() +
             " cannot be read: Is a directory; no terminal is let in until Precivox starts with a "
             "readable file\n"},
    };
    for (const auto& c : cases) {
        test::LogCapture log;
        const auto list = readTerminalAllowList(c.file);
        EXPECT_EQ(log.text(), c.log) << c.name;
        EXPECT_EQ(list.admitsAddress(address("10.1.1.1")), c.admitsStranger) << c.name;
        EXPECT_EQ(list.admitsAddress(address("192.168.0.10")), c.file != folder.path()) << c.name;
    }
}

} // namespace
} // namespace precivox
