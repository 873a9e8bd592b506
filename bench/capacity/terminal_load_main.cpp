// Many terminals kept connected to a running Precivox while one of them scans: counts the
// keep-alives each receives, times the scans' answers and, given the program's pid,
// samples its CPU and memory over the same span. Run by bench/capacity/capacity.sh.
#include "DescriptorLimit.h"
#include "LoadOptions.h"
#include "LoadReport.h"
#include "ProgramUsage.h"
#include "TerminalLoad.h"

#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>

using namespace precivox::capacity;

int main(int argc, char** argv) {
    LoadOptions options;
    try {
        options = parseLoadOptions(argc, argv);
    } catch (const std::invalid_argument& error) {
        std::cerr << "terminal_load: " << error.what() << '\n' << kLoadUsage;
        return 2;
    }
    try {
        raiseDescriptorLimit(options.terminals);
        std::optional<ProgramSpan> program;
        double ownCpuAtStart = 0, ownCpu = 0;
        const SpanHooks hooks{
            [&] {
                if (options.programPid)
                    program = ProgramSpan{readProgramUsage(options.programPid), {}};
                ownCpuAtStart = ownCpuSeconds();
            },
            [&] {
                ownCpu = ownCpuSeconds() - ownCpuAtStart;
                if (program)
                    program->atEnd = readProgramUsage(options.programPid);
            }};
        const LoadResult result = runTerminalLoad(options, hooks);
        const LoadFigures figures{options, result, program, ownCpu};
        printReport(std::cout, figures);
        if (!options.summaryFile.empty())
            writeSummary(options.summaryFile, figures);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "terminal_load: " << error.what() << '\n';
        return 1;
    }
}
