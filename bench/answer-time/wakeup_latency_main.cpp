// How late a thread that sleeps 1 ms wakes up on this machine, over a few seconds: the
// floor under every answer time measured here, where each scan needs a dozen wake-ups
// (the program's threads, the database server's, the load generator's). Run by
// bench/answer-time/answer-time.sh before and after its cases.
#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    using Clock = std::chrono::steady_clock;
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    const auto nap = std::chrono::milliseconds(1);
    std::vector<double> lateMs;
    while (Clock::now() < end) {
        const auto before = Clock::now();
        std::this_thread::sleep_for(nap);
        lateMs.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - before - nap).count());
    }
    const auto over = [&](double ms) {
        return std::count_if(lateMs.begin(), lateMs.end(), [ms](double late) { return late > ms; });
    };
    std::printf("a thread sleeping 1 ms, %zu times over %d s, woke late by: p50 %.2f ms, p99 %.2f "
                "ms, p99.9 %.2f ms, max %.2f ms; %td times over 10 ms, %td over 50 ms\n",
                lateMs.size(), seconds, precivox::bench::percentile(lateMs, 0.5),
                precivox::bench::percentile(lateMs, 0.99),
                precivox::bench::percentile(lateMs, 0.999),
                *std::max_element(lateMs.begin(), lateMs.end()), over(10), over(50));
    return 0;
}
