#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace precivox::answertime {

// What answer_time_load is told on its command line. The terminals always connect to
// 127.0.0.1, from addresses of 127.0.0.0/8: a load generator has no business elsewhere.
struct AnswerTimeOptions {
    uint16_t port = 7510;
    int terminals = 20;
    // Terminals sharing one source address, from 127.0.0.2 on; 0: all from 127.0.0.1.
    int terminalsPerAddress = 1;
    // Scans a second over all terminals, on average: they come at random moments.
    int rate = 10;
    // When set, instead of the rate: every terminal scans at the same moment, this often.
    std::chrono::seconds burstEvery{0};
    std::chrono::seconds duration{20};
    // A scan not answered within this is dropped, as a customer walks away.
    std::chrono::milliseconds deadline{2000};
    std::vector<std::string> barcodes;
    pid_t programPid = 0;  // 0: the program's CPU is not sampled
    pid_t databasePid = 0; // 0: the database server's is not
    std::string summaryFile;
};

// Raises std::invalid_argument naming the option at fault.
AnswerTimeOptions parseAnswerTimeOptions(int argc, char** argv);

inline constexpr const char* kAnswerTimeUsage =
    "usage: answer_time_load --barcodes FILE [--port PORT] [--terminals N]\n"
    "                        [--per-address N]\n"
    "                        [--rate SCANS_A_SECOND | --burst-every SECONDS]\n"
    "                        [--seconds SECONDS] [--deadline-ms MS] [--program-pid PID]\n"
    "                        [--database-pid PID] [--summary FILE]\n"
    "FILE holds one barcode a line; each terminal scans them in turn. The terminals are\n"
    "numbered from 1.\n";

} // namespace precivox::answertime
