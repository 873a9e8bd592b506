#include "ImmediateAnswering.h"

#include "Errors.h"
#include "FakePanel.h"
#include "FakeTerminalLibrary.h"
#include "LogCapture.h"

#include <deque>
#include <gtest/gtest.h>

namespace precivox {
namespace {

using test::FakePanel;
using test::FakePrompter;
using test::FakeTerminalLibrary;

// The polling with scans answered as they arrive. The queued calls of the event loop are
// the test's to run, so that it can play a nested loop inside a tick as a box would.
struct ImmediateAnsweringTest : ::testing::Test {
    FakeTerminalLibrary library;
    FakePanel panel;
    FakePrompter prompter;
    TickBoxes boxes{prompter};
    ScanAnswers answers{library};
    ConfigurationTarget target;
    test::LogCapture log;
    std::vector<int32_t> answered;
    std::function<void(int32_t)> duringAnswer = [](int32_t) {};
    TerminalPolling polling{
        library, panel, boxes, answers, target, [this](int32_t terminal, const std::string&) {
            duringAnswer(terminal);
            answered.push_back(terminal);
            answers.sendNotFound(terminal);
            throw SilentAbort();
        }};
    std::deque<std::function<void()>> queued;
    ImmediateAnswering immediate{
        [this](std::function<void()> call) { queued.push_back(std::move(call)); }};

    // The event loop's turn: every queued call, and those they queue in turn.
    void runQueuedCalls() {
        while (!queued.empty()) {
            auto call = std::move(queued.front());
            queued.pop_front();
            call();
        }
    }
};

TEST_F(ImmediateAnsweringTest, ScansAreAnsweredAsTheyArriveInArrivalOrderWithoutATick) {
    immediate.answerThrough(polling);
    for (int32_t terminal : {3, 1, 2}) {
        library.queueBarcode(terminal, "789");
        immediate.scanArrived();
    }
    EXPECT_EQ(queued.size(), 1u) << "one wake-up for scans arriving together";
    runQueuedCalls();
    EXPECT_EQ(answered, (std::vector<int32_t>{3, 1, 2}));
    EXPECT_EQ(library.sentTo("NOTFOUND"), (std::vector<int32_t>{3, 1, 2}));
}

TEST_F(ImmediateAnsweringTest, ScansWaitingBeforeItStartsAreAnsweredOnceItDoes) {
    library.queueBarcode(5, "789");
    immediate.scanArrived(); // the I/O thread, before the polling exists
    runQueuedCalls();
    EXPECT_TRUE(answered.empty());
    immediate.answerThrough(polling);
    runQueuedCalls();
    EXPECT_EQ(answered, std::vector<int32_t>{5});
}

// A box opened inside a tick runs a nested event loop: the scans that arrive meanwhile must
// not be priced inside it, since pricing would reopen the queries the tick is using.
TEST_F(ImmediateAnsweringTest, NoScanStartsInsideARunningTickAndTheyGoOnAtItsEnd) {
    immediate.answerThrough(polling);
    runQueuedCalls();
    duringAnswer = [this](int32_t terminal) {
        if (terminal != 1)
            return;
        library.queueBarcode(2, "789");
        library.queueBarcode(3, "789");
        immediate.scanArrived();
        runQueuedCalls(); // the box's nested loop
        polling.Timer2Timer();
        EXPECT_EQ(answered, std::vector<int32_t>{}) << "a scan was priced inside the tick";
    };
    library.queueBarcode(1, "789");
    polling.Timer1Timer();
    EXPECT_EQ(answered, std::vector<int32_t>{1});
    runQueuedCalls();
    EXPECT_EQ(answered, (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(ImmediateAnsweringTest, ScansWaitingGoOnUnderABoxRaisedInsideTheTickBefore) {
    immediate.answerThrough(polling);
    runQueuedCalls();
    duringAnswer = [this](int32_t terminal) {
        if (terminal != 1)
            return;
        boxes.showMessage("Erro...", "statement failed", MessageIcon::error);
        throw DatabaseError("statement failed");
    };
    std::vector<int32_t> answeredUnderTheBox;
    prompter.onShow = [&] {
        if (prompter.boxes.size() != 1)
            return;
        runQueuedCalls(); // the box's nested loop
        answeredUnderTheBox = answered;
    };
    for (int32_t terminal : {1, 2, 3})
        library.queueBarcode(terminal, "789");
    immediate.scanArrived();
    runQueuedCalls();
    EXPECT_EQ(answeredUnderTheBox, (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(prompter.boxes.size(), 2u);
}

} // namespace
} // namespace precivox
