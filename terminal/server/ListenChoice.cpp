/*
 * Resolves the listen address from the --listen option, then the environment variable, then the
 * built-in default, in that order.
 */
#include "ListenChoice.h"

#include <cstdlib>
#include <stdexcept>

namespace precivox {

namespace {

ListenAddress parsed(const char* source, const std::string& value) {
    if (auto address = parseListenAddress(value))
        return *address;
    throw std::invalid_argument(std::string(source) + " value \"" + value +
                                "\" is not ADDRESS:PORT (an IPv4 address and a port from 1 "
                                "to 65535)");
}

} // namespace

ListenAddress chooseListenAddress(const std::optional<std::string>& option) {
    // A given option wins even when the variable is also set, and a value that fails to parse
    // raises rather than falling through to the next source.
    if (option)
        return parsed("--listen", *option);
    if (const char* variable = std::getenv(kListenVariable))
        return parsed(kListenVariable, variable);
    return kDefaultListenAddress;
}

} // namespace precivox
