/*
 * Runs the terminal simulator as a child process against the fixture's real server and checks its
 * standard output, exit status and standard error. runSimulator builds a shell command with every
 * argument single-quoted, feeds standard input from a temporary file, reads standard output
 * through popen and collects standard error from a second file. ProgramLoop answers barcodes from
 * its own thread, polling the server. It must be stopped, which joins the thread, before the
 * configuration it read is used.
 */
#include "TerminalServerFixture.h"
#include "TestFiles.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace precivox::test {
namespace {

// status is the child's exit code, or -1 when it did not exit normally; out and err hold its two
// output streams as raw bytes.
struct Run {
    int status;
    std::string out;
    std::string err;
};

// Quotes one argument for the shell: each embedded quote closes the quoting, adds an escaped quote
// and reopens it, so it's becomes 'it'\''s'.
std::string quoted(const std::string& argument) {
    std::string result = "'";
    for (char c : argument)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

Run runSimulator(const std::vector<std::string>& arguments, const std::string& input = "") {
    // Tests run side by side: each process has files of its own.
    const std::string prefix = ::testing::TempDir() + "simulator-" + std::to_string(::getpid());
    const std::string inputPath = prefix + "-input";
    const std::string errPath = prefix + "-err";
    // The file is written and closed before the command starts; with no input it is empty, so the
    // simulator meets end of input at once.
    std::ofstream(inputPath, std::ios::binary) << input;
    std::string command = quoted(PRECIVOX_TERMINAL_SIMULATOR);
    for (const auto& argument : arguments)
        command += ' ' + quoted(argument);
    // Standard error goes to a file because popen captures only standard output, which keeps the
    // two streams apart.
    command += " <" + quoted(inputPath) + " 2>" + quoted(errPath);

    Run run{};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot start " << command;
        return run;
    }
    char buffer[4096];
    // Reads until fread returns 0, at end of output or on error.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, n);
    // pclose waits for the child, so the error file is complete when it is read below.
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = test::readFile(errPath);
    std::remove(inputPath.c_str());
    std::remove(errPath.c_str());
    return run;
}

// Plays the program's part: "789" is a known product, whose answer comes only after the
// terminal's configuration has been read and a new one sent; anything else is not found.
class ProgramLoop {
public:
    // thread_ is the last member declared, so server_, done_ and received_ are initialized before
    // the thread starts running run().
    explicit ProgramLoop(TerminalServer& server) : server_(server), thread_([this] { run(); }) {}
    // Joins the thread even when a test ends early; calling stop twice is harmless because the
    // thread is no longer joinable.
    ~ProgramLoop() { stop(); }
    // Ends the loop; gives the last configuration it read from a terminal.
    TConfigTerminal stop() {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
        return received_;
    }

private:
    void run() {
        while (!done_) {
            int32_t terminal, unused, length;
            const uint8_t* buffer;
            // Polls every 2 ms while no barcode is waiting; done_ is checked on each pass.
            if (!server_.bReceiveBarcode(terminal, unused, buffer, length)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            // The barcode text starts after the first byte of the buffer, as in takeAllScans.
            if (std::string(reinterpret_cast<const char*>(buffer) + 1) != "789") {
                server_.bSendProdNotFound(terminal);
                continue;
            }
            // The configuration is requested before answering, so the simulator prints SETCONFIG
            // ahead of PRICE; if none arrives within kPatience the barcode gets no answer.
            server_.bPedeConfig(terminal);
            TConfigTerminal* record = &received_;
            if (!waitUntil([&] { return server_.bReceiveConfig(&record); }))
                continue;
            // A copy is changed, so received_ keeps exactly what the terminal sent while the
            // terminal gets NOVO TEXTO back.
            TConfigTerminal changed = received_;
            std::strcpy(changed.texts[0], "NOVO TEXTO");
            server_.bMandaConfig(&changed);
            char description[101] = "CAF\xC9 TORRADO";
            char price[101] = "12,50";
            server_.bSendProdPrice(terminal, description, 100, price, 100);
        }
    }

    TerminalServer& server_;
    // Atomic because stop() writes it on the test thread while run() reads it on the loop thread.
    std::atomic<bool> done_ = false;
    TConfigTerminal received_{};
    std::thread thread_;
};

using SimulatorTest = TerminalServerTest;

TEST_F(SimulatorTest, ScansArgumentsAndAnswersConfiguration) {
    const std::string port = std::to_string(server_->listeningPort());
    ProgramLoop program(*server_);
    const auto run = runSimulator(
        {"--port", port, "--number", "12", "--text1=OL\xC3\x81", "--time", "30", "789", "000"});
    // Stopped only after the simulator has exited, so received_ no longer changes.
    const TConfigTerminal received = program.stop();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "SETCONFIG 127.0.0.1\t127.0.0.1\t255.0.0.0\tNOVO TEXTO\tPASSE O PRODUTO"
                       "\t\t\t30\n"
                       "PRICE CAF\xC3\x89 TORRADO 12,50\n"
                       "NOTFOUND\n");
    EXPECT_EQ(received.terminal, 12);
    EXPECT_STREQ(received.server, "127.0.0.1");
    // The argument was given as UTF-8, and the server receives it as a single Latin-1 byte.
    EXPECT_STREQ(received.texts[0], "OL\xC1") << "sent in Latin-1";
    EXPECT_EQ(received.displayTime, 30);
}

TEST_F(SimulatorTest, ReadsBarcodesFromStandardInput) {
    const std::string port = std::to_string(server_->listeningPort());
    ProgramLoop program(*server_);
    // The blank line is skipped and the last line is read without a newline, which gives two
    // NOTFOUND answers.
    const auto run = runSimulator({"--port", port}, "111\n\n222");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "NOTFOUND\nNOTFOUND\n");
    EXPECT_EQ(run.err, "") << "the keep-alives are counted only when asked";
    const auto counted = runSimulator({"--port", port, "--keep-alives"}, "111\n");
    EXPECT_EQ(counted.status, 0) << counted.err;
    EXPECT_NE(counted.err.find("keep-alives received"), std::string::npos) << counted.err;
}

TEST_F(SimulatorTest, FailsWhenUnreachableOrUnanswered) {
    const std::string port = std::to_string(server_->listeningPort());
    // No ProgramLoop runs here, so 789 is never answered and --timeout 1 makes the simulator give
    // up with status 1.
    const auto unanswered = runSimulator({"--port", port, "--timeout", "1", "789"});
    EXPECT_EQ(unanswered.status, 1);
    EXPECT_NE(unanswered.err.find("no answer for barcode 789 within 1 s"), std::string::npos)
        << unanswered.err;

    // Once the server is gone, the same port refuses the connection.
    server_.reset();
    const auto unreachable = runSimulator({"--port", port, "--timeout", "1", "789"});
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_NE(unreachable.err.find("cannot connect to 127.0.0.1:" + port), std::string::npos)
        << unreachable.err;

    // Port 0 is rejected as bad usage, with status 2.
    const auto badUsage = runSimulator({"--port", "0"});
    EXPECT_EQ(badUsage.status, 2);
}

} // namespace
} // namespace precivox::test
