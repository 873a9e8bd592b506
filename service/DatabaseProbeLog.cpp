/*
 * Each probe result becomes at most one log line per change of state. answered() is silent while
 * up and failed() is silent while down. answeredOnce_ makes the first success say "connected" and
 * later ones say "answering again".
 */
#include "DatabaseProbeLog.h"

#include "Latin1.h"
#include "Log.h"
#include "LogText.h"

namespace precivox {

namespace {

// Settings and the server's messages are Latin-1.
std::string forLog(const std::string& latin1) {
    return escapedForLog(oneLine(latin1ToUtf8(latin1)));
}

} // namespace

DatabaseProbeLog::DatabaseProbeLog(const ConnectionParameters& database)
    : database_("database " + forLog(database.database) + " on " + forLog(database.host)) {}

void DatabaseProbeLog::answered() {
    if (state_ == State::up)
        return;
    logInfo(lcDatabase, database_ + (answeredOnce_ ? ": answering again" : ": connected"));
    state_ = State::up;
    answeredOnce_ = true;
}

void DatabaseProbeLog::failed(const std::string& reason) {
    if (state_ == State::down)
        return;
    // The wording tells a loss after a success ("stopped answering") from a failure since start or
    // since the last failure ("not answering").
    logWarning(lcDatabase,
               database_ + (state_ == State::up ? ": stopped answering (" : ": not answering (") +
                   forLog(reason) + ")");
    state_ = State::down;
}

} // namespace precivox
