#include "Log.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace precivox {
namespace {

// Standard error redirected into a file for the scope.
class CapturedStderr {
public:
    CapturedStderr() : file_(std::tmpfile()), saved_(::dup(STDERR_FILENO)) {
        ::dup2(::fileno(file_), STDERR_FILENO);
    }
    ~CapturedStderr() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        std::fclose(file_);
    }

    std::vector<std::string> lines() const {
        std::vector<std::string> lines;
        std::rewind(file_);
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, file_))
            lines.emplace_back(buffer);
        return lines;
    }

private:
    FILE* file_;
    int saved_;
};

// The terminal server's I/O thread and the main thread log at the same time: pieces of
// their lines must never interleave, and each keeps its area's prefix.
TEST(Log, LinesFromSeveralThreadsNeverInterleave) {
    installLogHandler();
    constexpr int kThreads = 4, kLines = 2000;
    std::vector<std::string> lines;
    {
        CapturedStderr captured;
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t)
            writers.emplace_back([t] {
                for (int i = 0; i < kLines; ++i)
                    logInfo(lcScan, "thread " + std::to_string(t) + ", line " + std::to_string(i) +
                                        ", " + std::string(40, 'x'));
            });
        for (auto& writer : writers)
            writer.join();
        lines = captured.lines();
    }
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    std::set<std::string> distinct;
    for (const auto& line : lines) {
        EXPECT_TRUE(line.starts_with("scan: thread ")) << line;
        EXPECT_TRUE(line.ends_with(std::string(40, 'x') + "\n")) << line;
        distinct.insert(line);
    }
    EXPECT_EQ(distinct.size(), lines.size());
}

} // namespace
} // namespace precivox
