/*
 * Runs the main window against the test's own database server and checks scans while the server
 * goes away and comes back. It also checks that a scan is answered while a data-module error box
 * is open, and what happens with a server that accepts connections but never answers.
 * RunningProgram writes a settings file and builds the data module and the form over a fake
 * terminal library, a fake panel, and TickBoxes over a fake prompter. Each scan() queues one
 * barcode for terminal 5, drives one Timer1 tick, and returns what was sent and which boxes were
 * shown in that tick.
 */
#include "Cipher.h"
#include "DatabaseSettings.h"
#include "ErrorReporting.h"
#include "FakePanel.h"
#include "FakeTerminalLibrary.h"
#include "PrivateServer.h"
#include "SilentServer.h"
#include "TConfigSistemaYOR.h"
#include "TFLeitorProdutos.h"
#include "TempFolder.h"
#include "TestDatabase.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <optional>
#include <sstream>
#include <thread>

namespace precivox {
namespace {

using test::FakePanel;
using test::FakePrompter;
using test::FakeTerminalLibrary;

// Loopback addresses: one for the test's server, one for the silent server, and one where nothing
// listens.
constexpr const char* kOwnServer = "127.0.0.3";
constexpr const char* kSilentServer = "127.0.0.4";
constexpr const char* kNobody = "127.0.0.5";

// Two barcodes of the sample store: one priced from its columns on CONEXAO alone, one by
// the rule engine, which reads through the data module's BancodeDados as well.
constexpr const char* kPlainBarcode = "7891317202644";
constexpr const char* kPlainDescription = "ARROZ TIPO 1 5KG";
constexpr const char* kRuleBarcode = "7891317390495";
constexpr const char* kRuleDescription = "AZEITE EXTRA VIRGEM";

// The main window without its widgets, started against a server of the test's own.
class RunningProgram {
public:
    explicit RunningProgram(const ConnectionParameters& server) {
        // The password is written enciphered with CifraSenha and kPasswordKey, so start-up can
        // decipher it; CodLogica 1 gives the branch.
        const auto settings = folder_.write(
            "sistema_yor.ini", "[ip]\nlocal=" + server.host + "\ndatabase=" + server.database +
                                   "\nsenha=" + CifraSenha("E", server.password, kPasswordKey) +
                                   "\n[FilialMatriz]\nCodLogica=1\n");
        // The settings reader is built only once the file exists, and it lives as long as the
        // program.
        settings_.emplace(settings);
        auto dm = std::make_unique<TdmGerente>(boxes, *settings_);
        // Start-up runs through runReported with the prompter, so a failure shows up among the
        // prompter's boxes, which the tests then inspect.
        runReported(prompter, [&] { dm->DataModuleCreate(); });
        form_ = std::make_unique<TFLeitorProdutos>(
            std::move(dm),
            TFLeitorProdutos::Services{library, panel, boxes, clock_, settings, [] {}});
        runReported(prompter, [&] { form_->FormCreate(); });
    }

    struct Tick {
        std::vector<FakeTerminalLibrary::Sent> answers;
        std::vector<FakePrompter::Box> boxes;
    };
    // One Timer1 tick with the barcode waiting.
    Tick scan(const std::string& barcode) {
        // Cleared first, so the tick returns only what this tick sent and showed.
        library.sent.clear();
        prompter.boxes.clear();
        library.queueBarcode(5, barcode);
        form_->polling().Timer1Timer();
        return {library.sent, prompter.boxes};
    }

    TFLeitorProdutos& form() { return *form_; }

    FakeTerminalLibrary library;
    FakePanel panel;
    FakePrompter prompter;
    // boxes wraps prompter and is declared after it, so the prompter already exists when boxes is
    // built.
    TickBoxes boxes{prompter};

private:
    TempFolder folder_;
    std::optional<TConfigSistemaYOR> settings_;
    SystemClock clock_;
    std::unique_ptr<TFLeitorProdutos> form_;
};

::testing::AssertionResult answered(const RunningProgram::Tick& tick, const char* description) {
    // Answered means no box at all and exactly one PRICE answer with the expected description.
    if (!tick.boxes.empty())
        return ::testing::AssertionFailure() << "box: " << tick.boxes[0].text;
    if (tick.answers.size() != 1 || tick.answers[0].kind != "PRICE" ||
        tick.answers[0].description != description)
        return ::testing::AssertionFailure()
               << tick.answers.size() << " answers, the first "
               << (tick.answers.empty() ? "-"
                                        : tick.answers[0].kind + " " + tick.answers[0].description);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult failedWithErrorBox(const RunningProgram::Tick& tick) {
    if (!tick.answers.empty())
        return ::testing::AssertionFailure() << "answered " << tick.answers[0].kind;
    if (tick.boxes.empty())
        return ::testing::AssertionFailure() << "no error box";
    const auto& last = tick.boxes.back(); // a failing scalar query shows its own box first
    // The scan's own failure box has the application's title and an error icon.
    if (last.caption != kApplicationTitle || last.icon != MessageIcon::error)
        return ::testing::AssertionFailure() << "box " << last.caption << ": " << last.text;
    return ::testing::AssertionSuccess() << last.text;
}

TEST(ProgramOutage, ServerGoneUnderARunningProgramIsUsedAgainOnceBack) {
    test::PrivateServer server(kOwnServer);
    test::TestDatabase store(server.administrator());
    store.loadSampleStore();
    RunningProgram program(store.parameters());
    ASSERT_TRUE(program.prompter.boxes.empty()) << program.prompter.boxes[0].text;

    // Declared outside the cases so one case's lambda can start it and the loop can join it.
    std::jthread killer;
    const struct {
        const char* name;
        std::function<void()> goAway;
        const char* firstError;
    } cases[] = {
        {"stopped in order", [&] { server.stop(); }, "Can't connect to server on '127.0.0.3'"},
        // The first scan below is in flight, waiting for the frozen server, when it dies.
        {"killed during a scan",
         [&] {
             // The server is frozen first and killed a second later on another thread, so the scan
             // that follows is waiting on it when the connection dies.
             server.freeze();
             killer = std::jthread([&] {
                 std::this_thread::sleep_for(std::chrono::seconds(1));
                 server.kill();
             });
         },
         "Lost connection to server during query"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(answered(program.scan(kPlainBarcode), kPlainDescription)) << "before";
        EXPECT_TRUE(answered(program.scan(kRuleBarcode), kRuleDescription)) << "before";
        // Before the outage the data module's connection is open too, since the rule path uses it.
        EXPECT_TRUE(program.form().dmGerente()->bancodeDados().connected());

        c.goAway();
        const auto first = program.scan(kRuleBarcode);
        EXPECT_TRUE(failedWithErrorBox(first)) << "during";
        if (!first.boxes.empty()) {
            EXPECT_THAT(first.boxes.back().text, ::testing::HasSubstr(c.firstError));
        }
        // A second scan fails as well while the server is still gone.
        EXPECT_TRUE(failedWithErrorBox(program.scan(kPlainBarcode))) << "during";
        // Joined before restarting, so the kill has finished before start() runs.
        if (killer.joinable())
            killer.join();
        // The same program, without restarting, must answer on both paths once the server is back.
        server.start();

        EXPECT_TRUE(answered(program.scan(kPlainBarcode), kPlainDescription)) << "after";
        EXPECT_TRUE(answered(program.scan(kRuleBarcode), kRuleDescription)) << "after";
    }
}

// An unattended box of the data module's must not hold every terminal's answer.
TEST(ProgramOutage, TheNextScanIsAnsweredWhileADataModuleErrorBoxIsOpen) {
    test::PrivateServer server(kOwnServer);
    test::TestDatabase store(server.administrator());
    store.loadSampleStore();
    RunningProgram program(store.parameters());
    // Only the data module's connection fails, which only the rule path uses.
    Connection& moduleConnection = program.form().dmGerente()->bancodeDados();
    // Closed and pointed at an address where nothing listens, so reconnecting is refused at once.
    moduleConnection.close();
    moduleConnection.parameters().host = kNobody;

    RunningProgram::Tick underTheBox;
    program.prompter.onShow = [&] { // the box's own loop delivers the next tick
        // Only while the first box is open, so the boxes of the nested tick do not run this again.
        if (program.prompter.boxes.size() != 1)
            return;
        // Records only what the nested tick sends, after what was already there.
        const size_t sentBefore = program.library.sent.size();
        program.library.queueBarcode(6, kPlainBarcode);
        program.form().polling().Timer1Timer();
        underTheBox.answers.assign(program.library.sent.begin() + sentBefore,
                                   program.library.sent.end());
    };
    const auto failed = program.scan(kRuleBarcode);

    EXPECT_TRUE(answered(underTheBox, kPlainDescription));
    // Two boxes: the data module's own "Erro..." box, then the window's box for the failed scan.
    ASSERT_EQ(failed.boxes.size(), 2u);
    EXPECT_EQ(failed.boxes[0].caption, "Erro...");
    EXPECT_THAT(failed.boxes[0].text,
                ::testing::StartsWith("Erro no método executescalar, erro: Can't connect to "
                                      "server on '127.0.0.5'"));
    EXPECT_THAT(failed.boxes[0].text, ::testing::HasSubstr("\r\nComando:  Select "));
    EXPECT_EQ(failed.boxes[0].icon, MessageIcon::error);
    EXPECT_EQ(failed.boxes[1].caption, kApplicationTitle) << "the failed scan's own, after it";
    // The outer tick's list of sent answers also holds the nested tick's answer, because nothing
    // clears it in between.
    EXPECT_EQ(failed.answers.size(), 1u) << "the failed scan got no answer, the next one did";
}

TEST(ProgramOutage, ServerThatNeverAnswersFailsTheScanAndTicksGoOn) {
    // This server accepts connections and never answers.
    test::SilentServer silent(kSilentServer);
    ConnectionParameters hanging;
    hanging.host = kSilentServer;
    hanging.database = "gerente";
    hanging.password = "unused";
    RunningProgram program(hanging);
    // Start-up against it already shows two boxes, so connecting gives up rather than hanging.
    ASSERT_EQ(program.prompter.boxes.size(), 2u) << "the data module's and the window's";

    // The scan fails with a box instead of holding the tick.
    EXPECT_TRUE(failedWithErrorBox(program.scan(kPlainBarcode)));

    std::vector<int32_t> replied;
    // A hook to see whether the next tick handles configuration replies at all.
    program.form().polling().setConfigurationReceived(
        [&](int32_t terminal, const TerminalConfiguration&) { replied.push_back(terminal); });
    // A reply from terminal 5 waits in the library, to be handed over by the next Timer1 tick.
    TConfigTerminal reply{};
    reply.terminal = 5;
    program.library.replies.push_back(reply);
    program.form().polling().Timer1Timer();
    EXPECT_EQ(replied, std::vector<int32_t>{5}) << "the next tick ran";
}

} // namespace
} // namespace precivox
