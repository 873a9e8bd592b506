/*
 * Reads a running process's CPU time and memory from procfs, and the calling process's own CPU
 * time from getrusage. readProgramUsage takes utime and stime from /proc/PID/stat and turns them
 * from clock ticks into seconds. It then scans /proc/PID/status for the VmRSS and VmHWM lines, in
 * KiB. Any field not found stays at zero.
 */
#include "ProgramUsage.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace precivox::capacity {

ProgramUsage readProgramUsage(pid_t pid) {
    const std::string process = "/proc/" + std::to_string(pid);
    std::ifstream stat(process + "/stat");
    std::string line;
    // An unreadable or empty stat file is taken to mean the process no longer exists.
    if (!std::getline(stat, line))
        throw std::runtime_error("process " + std::to_string(pid) + " is gone");
    // The command name in parentheses may hold blanks: the fields count from after it.
    // The state is field 3; utime and stime are fields 14 and 15, in clock ticks.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    // The stream starts at field 3, so these eleven reads pass over fields 3 to 13 and leave it at
    // utime.
    for (int number = 3; number < 14; ++number)
        fields >> field;
    unsigned long long userTicks = 0, systemTicks = 0;
    fields >> userTicks >> systemTicks;
    ProgramUsage usage;
    // Ticks over the kernel's ticks per second: 250 ticks at 100 a second give 2.5 s.
    usage.cpuSeconds =
        static_cast<double>(userTicks + systemTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));

    std::ifstream status(process + "/status");
    while (std::getline(status, line)) {
        std::istringstream entry(line);
        std::string name;
        long kib = 0;
        // Only the first token matters; the number is kept only for the two names below.
        entry >> name >> kib;
        if (name == "VmRSS:")
            usage.residentKib = kib;
        else if (name == "VmHWM:")
            usage.peakKib = kib;
    }
    return usage;
}

double ownCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Whole seconds plus microseconds over a million: 3 s and 250000 µs give 3.25.
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace precivox::capacity
