/*
 * Checks that the database probe's log reports only changes of state, and that a first failure is
 * worded differently from a loss after a success. It also checks that the names and reasons it
 * logs are turned from Latin-1 into one escaped UTF-8 line.
 */
#include "DatabaseProbeLog.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

namespace precivox {
namespace {

ConnectionParameters store() {
    ConnectionParameters parameters;
    parameters.database = "gerente";
    parameters.host = "127.0.0.1";
    return parameters;
}

// Probed every second: only the changes reach the log.
TEST(DatabaseProbeLog, OneLinePerChangeOfState) {
    const struct {
        const char* name;
        std::vector<const char*> outcomes; // nullptr: answered; otherwise the reason
        std::string log;
    } cases[] = {
        {"up, down, back",
         {nullptr, nullptr, "Lost connection", "Can't connect", nullptr, nullptr, "Gone again"},
         "database gerente on 127.0.0.1: connected\n"
         "database gerente on 127.0.0.1: stopped answering (Lost connection)\n"
         "database gerente on 127.0.0.1: answering again\n"
         "database gerente on 127.0.0.1: stopped answering (Gone again)\n"},
        {"down at start, then up",
         {"Can't connect", "Can't connect", nullptr, nullptr},
         "database gerente on 127.0.0.1: not answering (Can't connect)\n"
         "database gerente on 127.0.0.1: connected\n"},
    };
    // In the first case the first answer logs connected and the repeat logs nothing; Lost
    // connection logs stopped answering, Can't connect logs nothing, and the next answer logs
    // answering again.
    for (const auto& c : cases) {
        test::LogCapture log;
        // A fresh log per case, so each starts from no known state.
        DatabaseProbeLog probeLog(store());
        for (const char* outcome : c.outcomes) {
            if (outcome)
                probeLog.failed(outcome);
            else
                probeLog.answered();
        }
        EXPECT_EQ(log.text(), c.log) << c.name;
    }
}

// The names come from the settings file and the reason from the server, both Latin-1.
TEST(DatabaseProbeLog, NamesAndReasonsReachTheLogAsOneSafeLine) {
    ConnectionParameters parameters = store();
    parameters.database = "lojas\xE3o";
    test::LogCapture log;
    DatabaseProbeLog probeLog(parameters);
    probeLog.failed("Unknown database 'lojas\xE3o'\n\x1B[2J");
    // ã becomes two UTF-8 bytes, the newline a " | " separator and the escape byte a printed \x1B,
    // so a reason cannot break the log into lines or send control codes to a terminal.
    EXPECT_EQ(log.text(), "database lojas\xC3\xA3o on 127.0.0.1: not answering (Unknown database "
                          "'lojas\xC3\xA3o' | \\x1B[2J)\n");
}

} // namespace
} // namespace precivox
