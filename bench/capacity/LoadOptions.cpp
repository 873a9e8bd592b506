/*
 * Turns the command line into LoadOptions. Arguments are read as name/value pairs from argv[1] on.
 * Each numeric value is checked against its own range by wholeNumber, and text values are taken as
 * given. An unknown name, a name with no value, or numbers that would carry the last terminal
 * number past the int32 maximum raise std::invalid_argument. Options not given keep whatever a
 * default-constructed LoadOptions holds.
 */
#include "LoadOptions.h"

#include "WholeNumber.h"

#include <limits>
#include <stdexcept>
#include <string_view>

namespace precivox::capacity {

LoadOptions parseLoadOptions(int argc, char** argv) {
    constexpr long long int32Max = std::numeric_limits<int32_t>::max();
    LoadOptions options;
    // Steps two at a time, so a name given twice leaves its later value.
    for (int i = 1; i < argc; i += 2) {
        const std::string_view name = argv[i];
        // For example "--port 9000 --seconds" has argc 4: at i = 3 there is no argv[4], so the
        // last name throws here.
        if (i + 1 == argc)
            throw std::invalid_argument(std::string(name) + " wants a value");
        const std::string value = argv[i + 1];
        if (name == "--port")
            options.port = static_cast<uint16_t>(wholeNumber(name, value, 1, 65535));
        else if (name == "--terminals")
            options.terminals = static_cast<int>(wholeNumber(name, value, 1, 100000));
        else if (name == "--first-number")
            options.firstNumber = static_cast<int32_t>(wholeNumber(name, value, 1, int32Max));
        else if (name == "--seconds")
            options.duration = std::chrono::seconds(wholeNumber(name, value, 1, 86400));
        else if (name == "--barcode")
            options.barcode = value;
        else if (name == "--program-pid")
            options.programPid = static_cast<pid_t>(wholeNumber(name, value, 1, int32Max));
        else if (name == "--summary")
            options.summaryFile = value;
        else
            throw std::invalid_argument("unknown option " + std::string(name));
    }
    // Widened to long long so the sum itself cannot overflow: first number 2147483600 with 100
    // terminals gives 2147483699, past 2147483647, and is refused.
    if (static_cast<long long>(options.firstNumber) + options.terminals - 1 > int32Max)
        throw std::invalid_argument("--first-number: the terminal numbers would pass " +
                                    std::to_string(int32Max));
    return options;
}

} // namespace precivox::capacity
