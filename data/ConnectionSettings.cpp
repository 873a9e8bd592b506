/*
 * Copies database settings into connection parameters, from defaults at start and from a settings
 * file later. Only database, host, password and password note are copied, so user and port keep
 * their values.
 */
#include "ConnectionSettings.h"

#include "DatabaseSettings.h"

namespace precivox {

namespace {

void apply(const DatabaseSettings& settings, ConnectionParameters& parameters) {
    parameters.database = settings.database;
    parameters.host = settings.host;
    parameters.password = settings.password;
    parameters.passwordNote = settings.passwordNote;
}

} // namespace

ConnectionParameters initialConnectionParameters() {
    ConnectionParameters parameters;
    apply(DatabaseSettings{}, parameters);
    return parameters;
}

void readConnectionSettings(const std::filesystem::path& settingsFile,
                            ConnectionParameters& parameters) {
    DatabaseSettings settings;
    settings.password = parameters.password;
    try {
        readDatabaseSettings(settingsFile, settings);
    } catch (...) {
        // Applied on failure too, then rethrown, so the parameters always match the settings as
        // they stand.
        apply(settings, parameters);
        throw;
    }
    apply(settings, parameters);
}

} // namespace precivox
