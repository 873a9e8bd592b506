/*
 * Checks how readHistorySettings takes the number of days of history from an ini file, and what it
 * logs. A valid value is used and stated. A malformed, out-of-range or empty value leaves the
 * default of 90, with the rejected text quoted. A missing file or section keeps the default
 * without a word.
 */
#include "HistorySettings.h"

#include "LogCapture.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

namespace precivox {
namespace {

TEST(HistorySettings, DaysAreReadAndAMalformedValueIsNamedWhileTheDefaultHolds) {
    // Section and key match in any case and with spaces around the equals sign, and the log names
    // them as [Historico] Dias. $10 is taken as 16. Values from 0 through 3650 are accepted, 0
    // meaning no history.
    struct Case {
        const char* file;
        int days;
        const char* log;
    } cases[] = {
        {"[ip]\nlocal=127.0.0.1\n", 90, ""},
        {"[historico]\ndias = 30\n", 30,
         "settings [Historico] Dias=30: 30 days of history are kept\n"},
        {"[Historico]\nDias=0\n", 0, "settings [Historico] Dias=0: no history is kept\n"},
        {"[Historico]\nDias=3650\n", 3650,
         "settings [Historico] Dias=3650: 3650 days of history are kept\n"},
        {"[Historico]\nDias=$10\n", 16,
         "settings [Historico] Dias=16: 16 days of history are kept\n"},
        {"[Historico]\nDias=3651\n", 90,
         "settings [Historico] Dias=\"3651\" is not a number of days from 0 to 3650; 90 days of "
         "history are kept\n"},
        {"[Historico]\nDias=-1\n", 90,
         "settings [Historico] Dias=\"-1\" is not a number of days from 0 to 3650; 90 days of "
         "history are kept\n"},
        {"[Historico]\nDias=uma semana\n", 90,
         "settings [Historico] Dias=\"uma semana\" is not a number of days from 0 to 3650; 90 "
         "days of history are kept\n"},
        {"[Historico]\nDias=\n", 90,
         "settings [Historico] Dias=\"\" is not a number of days from 0 to 3650; 90 days of "
         "history are kept\n"},
    };
    for (const auto& c : cases) {
        // A fresh folder and log for each case, so one case's file or messages cannot reach the
        // next.
        TempFolder folder;
        const auto file = folder.write("sistema_yor.ini", c.file);
        test::LogCapture log;
        EXPECT_EQ(readHistorySettings(file).days, c.days) << c.file;
        EXPECT_EQ(log.text(), c.log) << c.file;
    }
}

TEST(HistorySettings, NoFileKeepsTheDefault) {
    TempFolder folder;
    EXPECT_EQ(readHistorySettings(folder.path() / "sistema_yor.ini").days, 90);
}

} // namespace
} // namespace precivox
