/*
 * Works out a listener's address from a command-line option, then an environment variable, then a
 * default. A given value must be "off", which yields nothing, or parse as an address; anything
 * else raises std::invalid_argument naming the value and where it came from.
 */
#include "WebListenRules.h"

#include <stdexcept>

namespace precivox {

namespace {

// `source` is the option's or the variable's name, so the error message says where the bad value
// came from.
std::optional<ListenAddress> readValue(const std::string& source, const std::string& value) {
    if (value == "off")
        return std::nullopt;
    if (auto address = parseListenAddress(value))
        return address;
    throw std::invalid_argument(source + " value \"" + value +
                                "\" is neither off nor ADDRESS:PORT (an IPv4 address and a port "
                                "from 1 to 65535)");
}

} // namespace

std::optional<ListenAddress> resolveListen(const ListenSetting& setting,
                                           const std::optional<std::string>& option,
                                           const char* variable) {
    // An option that is present wins even when the variable is set; it is checked as strictly as
    // the variable.
    if (option)
        return readValue(setting.option, *option);
    // A null `variable` stands for an unset environment variable and falls through to the default.
    if (variable != nullptr)
        return readValue(setting.variable, variable);
    return setting.byDefault;
}

std::optional<ListenAddress> resolveWebListen(const std::optional<std::string>& option,
                                              const char* variable) {
    return resolveListen({"--web", kWebListenVariable, kDefaultWebListenAddress}, option, variable);
}

bool isLoopback(const ListenAddress& address) {
    return address.address[0] == 127;
}

} // namespace precivox
