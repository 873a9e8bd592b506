/*
 * Turns answer_time_load's command line into AnswerTimeOptions. Each flag is followed by its
 * value, which wholeNumber checks against that flag's range, and --barcodes loads its file through
 * readBarcodes. An unknown flag, a flag with no value, a value out of range or a missing
 * --barcodes raises std::invalid_argument naming the option.
 */
#include "AnswerTimeOptions.h"

#include "WholeNumber.h"

#include <fstream>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace precivox::answertime {

namespace {

using capacity::wholeNumber;

// Keeps one barcode a line and skips empty lines. Lines are kept exactly as read, so trailing
// spaces or a carriage return stay part of the barcode. Throws when the file cannot be opened or
// holds no non-empty line.
std::vector<std::string> readBarcodes(const std::string& path) {
    std::ifstream file(path);
    if (!file)
        throw std::invalid_argument("--barcodes: cannot read " + path);
    std::vector<std::string> barcodes;
    for (std::string line; std::getline(file, line);)
        if (!line.empty())
            barcodes.push_back(line);
    if (barcodes.empty())
        throw std::invalid_argument("--barcodes: " + path + " holds no barcode");
    return barcodes;
}

} // namespace

AnswerTimeOptions parseAnswerTimeOptions(int argc, char** argv) {
    // Upper bound for the two pid options.
    constexpr long long int32Max = std::numeric_limits<int32_t>::max();
    AnswerTimeOptions options;
    // Arguments come in name-value pairs from argv[1], so i steps by two. A name in the last slot
    // has no value and is refused before argv[i + 1] would be read.
    for (int i = 1; i < argc; i += 2) {
        const std::string_view name = argv[i];
        if (i + 1 == argc)
            throw std::invalid_argument(std::string(name) + " wants a value");
        const std::string value = argv[i + 1];
        // A flag given twice keeps its last value. For --barcodes, both files are read and the
        // last list is kept.
        if (name == "--port")
            options.port = static_cast<uint16_t>(wholeNumber(name, value, 1, 65535));
        else if (name == "--terminals")
            options.terminals = static_cast<int>(wholeNumber(name, value, 1, 1024));
        else if (name == "--per-address")
            options.terminalsPerAddress = static_cast<int>(wholeNumber(name, value, 0, 1024));
        else if (name == "--rate")
            options.rate = static_cast<int>(wholeNumber(name, value, 1, 100000));
        else if (name == "--burst-every")
            options.burstEvery = std::chrono::seconds(wholeNumber(name, value, 1, 3600));
        else if (name == "--seconds")
            options.duration = std::chrono::seconds(wholeNumber(name, value, 1, 86400));
        else if (name == "--deadline-ms")
            options.deadline = std::chrono::milliseconds(wholeNumber(name, value, 1, 600000));
        else if (name == "--barcodes")
            options.barcodes = readBarcodes(value);
        else if (name == "--program-pid")
            options.programPid = static_cast<pid_t>(wholeNumber(name, value, 1, int32Max));
        else if (name == "--database-pid")
            options.databasePid = static_cast<pid_t>(wholeNumber(name, value, 1, int32Max));
        else if (name == "--summary")
            options.summaryFile = value;
        else
            throw std::invalid_argument("unknown option " + std::string(name));
    }
    // --barcodes is the only option that must be given; every other field keeps its default from
    // AnswerTimeOptions.
    if (options.barcodes.empty())
        throw std::invalid_argument("--barcodes is wanted");
    return options;
}

} // namespace precivox::answertime
