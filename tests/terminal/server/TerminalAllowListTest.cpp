/*
 * Table-driven test of TerminalAllowList::parse over key and value settings. Permitidos lists
 * addresses and networks, PorEndereco sets how many terminals one address may hold, and a numeric
 * key binds that terminal number to one address. Each case gives the problem messages in order,
 * then addresses and "number@address" pairs that must be admitted or refused. A malformed entry is
 * reported and dropped, never read as something wider.
 */
#include "TerminalAllowList.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace precivox {
namespace {

// Fails the test when the text is not a dotted IPv4 address, so a typo in a case is reported
// instead of being tested as some other address.
uint32_t address(const std::string& dotted) {
    in_addr parsed{};
    EXPECT_EQ(inet_pton(AF_INET, dotted.c_str(), &parsed), 1) << dotted;
    return parsed.s_addr;
}

// The last three fields have defaults, so cases about addresses alone can stop after refused.
struct AllowCase {
    const char* name;
    std::vector<TerminalSetting> settings;
    std::vector<std::string> problems;
    std::vector<std::string> admitted;
    std::vector<std::string> refused;
    // "number@address"
    std::vector<std::string> terminalsAdmitted = {};
    std::vector<std::string> terminalsRefused = {};
    std::size_t perAddress = TerminalAllowList::kDefaultTerminalsPerAddress;
};

TEST(TerminalAllowList, ReadsTheSectionAndNeverWidensOnAMalformedEntry) {
    const AllowCase cases[] = {
        {"nothing set: every address, every number",
         {},
         {},
         {"192.168.5.5", "10.0.0.1"},
         {},
         {"7@192.168.5.5"}},
        {"addresses and networks",
         {{"Permitidos", "192.168.0.0/24 192.168.1.20"}},
         {},
         {"192.168.0.0", "192.168.0.255", "192.168.1.20"},
         {"192.168.1.21", "192.167.255.255", "10.0.0.1"}},
        {"commas and blanks between entries, the key in any case",
         {{"PERMITIDOS", " 10.0.0.1,10.0.0.2 ,\t10.0.0.3,,"}},
         {},
         {"10.0.0.1", "10.0.0.2", "10.0.0.3"},
         {"10.0.0.4"}},
        {"/0 is every address",
         {{"Permitidos", "0.0.0.0/0"}},
         {},
         {"1.2.3.4", "255.255.255.255"},
         {}},
        {"malformed entries named and ignored, the valid ones kept",
         {{"Permitidos", "10.0.0.0/8 300.1.1.1 10.0.0.1/33 host.local 10.1.2.3/8 010.0.0.1 1.2.3 "
                         "10.0.0.0/"}},
         {"Permitidos: \"300.1.1.1\" is not an IPv4 address or network (A.B.C.D or A.B.C.D/N); "
          "ignored",
          "Permitidos: \"10.0.0.1/33\" is not an IPv4 address or network (A.B.C.D or A.B.C.D/N); "
          "ignored",
          "Permitidos: \"host.local\" is not an IPv4 address or network (A.B.C.D or A.B.C.D/N); "
          "ignored",
          "Permitidos: \"10.1.2.3/8\" has bits set beyond its prefix length; ignored",
          "Permitidos: \"010.0.0.1\" is not an IPv4 address or network (A.B.C.D or A.B.C.D/N); "
          "ignored",
          "Permitidos: \"1.2.3\" is not an IPv4 address or network (A.B.C.D or A.B.C.D/N); ignored",
          "Permitidos: \"10.0.0.0/\" is not an IPv4 address or network (A.B.C.D or A.B.C.D/N); "
          "ignored"},
         {"10.200.0.1"},
         {"11.0.0.1", "1.2.3.0"}},
        {"only malformed entries: no address",
         {{"Permitidos", "192.168.0.*"}},
         {"Permitidos: \"192.168.0.*\" is not an IPv4 address or network (A.B.C.D or A.B.C.D/N); "
          "ignored",
          "Permitidos: no valid address or network, so every connection is refused"},
         {},
         {"192.168.0.1", "127.0.0.1"}},
        {"an empty list: no address",
         {{"Permitidos", ""}},
         {"Permitidos: no valid address or network, so every connection is refused"},
         {},
         {"127.0.0.1"}},
        {"a list cut short loses its last entry",
         {{"Permitidos", "10.0.0.1 10.0.0.2", true}},
         {"Permitidos: the list is too long; \"10.0.0.2\" and what follows are ignored"},
         {"10.0.0.1"},
         {"10.0.0.2"}},
        {"a second Permitidos is not added",
         {{"Permitidos", "10.0.0.1"}, {"permitidos", "10.0.0.2"}},
         {"Permitidos given again; the first is used"},
         {"10.0.0.1"},
         {"10.0.0.2"}},
        {"a number bound to one address",
         {{"7", "192.168.0.57"}, {"0008", "192.168.0.58"}},
         {},
         {"192.168.0.99"},
         {},
         {"7@192.168.0.57", "8@192.168.0.58", "9@192.168.0.58"},
         {"7@192.168.0.58", "8@192.168.0.57"}},
        {"a binding that cannot be read refuses the number everywhere",
         {{"7", "192.168.0.0/24"}, {"8", ""}, {"9", "192.168.0.9", true}},
         {"\"7\": \"192.168.0.0/24\" is not one IPv4 address, so terminal 7 is refused from every "
          "address",
          "\"8\": \"\" is not one IPv4 address, so terminal 8 is refused from every address",
          "\"9\": \"192.168.0.9\" is not one IPv4 address, so terminal 9 is refused from every "
          "address"},
         {"192.168.0.7"},
         {},
         {"10@192.168.0.7"},
         {"7@192.168.0.7", "7@192.168.0.0", "8@192.168.0.8", "9@192.168.0.9"}},
        {"a number bound twice keeps the first",
         {{"7", "10.0.0.7"}, {"07", "10.0.0.8"}},
         {"\"07\": terminal 7 is bound already; ignored"},
         {},
         {},
         {"7@10.0.0.7"},
         {"7@10.0.0.8"}},
        {"other keys named and ignored",
         {{"Terminal7", "10.0.0.7"}, {"0", "10.0.0.7"}, {"2147483648", "10.0.0.7"}, {"", "x"}},
         {"\"Terminal7\" is neither Permitidos, PorEndereco nor a terminal number; ignored",
          "\"0\" is neither Permitidos, PorEndereco nor a terminal number; ignored",
          "\"2147483648\" is neither Permitidos, PorEndereco nor a terminal number; ignored",
          "\"\" is neither Permitidos, PorEndereco nor a terminal number; ignored"},
         {"10.0.0.8"},
         {},
         {"7@10.0.0.8"}},
        {"terminals per address, the key in any case",
         {{"porendereco", "1022"}},
         {},
         {"10.0.0.1"},
         {},
         {},
         {},
         1022},
        {"terminals per address given again: the first holds",
         {{"PorEndereco", "1"}, {"PorEndereco", "100"}},
         {"PorEndereco given again; the first is used"},
         {"10.0.0.1"},
         {},
         {},
         {},
         1},
        {"terminals per address out of bounds: the default holds",
         {{"PorEndereco", "1023"}},
         {"PorEndereco: \"1023\" is not a whole number from 1 to 1022; the default 64 holds"},
         {"10.0.0.1"},
         {}},
        {"no terminal per address: the default holds",
         {{"PorEndereco", "0"}},
         {"PorEndereco: \"0\" is not a whole number from 1 to 1022; the default 64 holds"},
         {"10.0.0.1"},
         {}},
        {"terminals per address cut short: the default holds",
         {{"PorEndereco", "100", true}},
         {"PorEndereco: \"100\" is not a whole number from 1 to 1022; the default 64 holds"},
         {},
         {}},
        {"both together",
         {{"Permitidos", "192.168.0.0/24"}, {"7", "192.168.0.57"}},
         {},
         {"192.168.0.57", "192.168.0.58"},
         {"192.168.1.57"},
         {"7@192.168.0.57"},
         {"7@192.168.0.58"}},
    };
    const auto split = [](const std::string& terminalAt) {
        const auto at = terminalAt.find('@');
        return std::pair(std::stoi(terminalAt.substr(0, at)), address(terminalAt.substr(at + 1)));
    };
    for (const auto& c : cases) {
        const auto parsed = TerminalAllowList::parse(c.settings);
        EXPECT_EQ(parsed.problems, c.problems) << c.name;
        // The per-address limit is checked in every case, so each case also confirms that
        // unrelated settings leave the default in place.
        EXPECT_EQ(parsed.list.terminalsPerAddress(), c.perAddress) << c.name;
        for (const auto& dotted : c.admitted)
            EXPECT_TRUE(parsed.list.admitsAddress(address(dotted))) << c.name << ": " << dotted;
        for (const auto& dotted : c.refused)
            EXPECT_FALSE(parsed.list.admitsAddress(address(dotted))) << c.name << ": " << dotted;
        for (const auto& terminalAt : c.terminalsAdmitted) {
            const auto [terminal, from] = split(terminalAt);
            EXPECT_TRUE(parsed.list.admitsTerminal(terminal, from)) << c.name << ": " << terminalAt;
        }
        for (const auto& terminalAt : c.terminalsRefused) {
            const auto [terminal, from] = split(terminalAt);
            EXPECT_FALSE(parsed.list.admitsTerminal(terminal, from))
                << c.name << ": " << terminalAt;
        }
    }
}

} // namespace
} // namespace precivox
