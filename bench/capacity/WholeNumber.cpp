/*
 * Checks one command-line value as a whole number within bounds. std::stoll must consume every
 * character, and a parse failure, leftover text or a value outside the bounds all raise the same
 * std::invalid_argument.
 */
#include "WholeNumber.h"

#include <stdexcept>

namespace precivox::capacity {

long long wholeNumber(std::string_view name, const std::string& value, long long lowest,
                      long long highest) {
    std::size_t used = 0;
    long long number = 0;
    // std::stoll throws for no digits and for values beyond long long; both end up as used = 0.
    try {
        number = std::stoll(value, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // "12abc" stops after 2 of 5 characters and is refused. Leading blanks are skipped by stoll
    // and counted in used, so " 12" passes.
    if (used == 0 || used != value.size() || number < lowest || number > highest)
        throw std::invalid_argument(std::string(name) + " wants a whole number from " +
                                    std::to_string(lowest) + " to " + std::to_string(highest) +
                                    ", not \"" + value + "\"");
    return number;
}

} // namespace precivox::capacity
