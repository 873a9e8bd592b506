/*
 * Exercises TerminalPolling by calling its two timer handlers directly, against a fake terminal
 * library, panel and prompter. Timer2Timer walks the library's slot table to list terminals on the
 * panel, keep one highlighted and send ALIVE. Timer1Timer takes one queued barcode per tick,
 * passes it to the scan callback, and takes configuration replies into the panel's boxes. The
 * fixture routes every scan through its `answer` member, so a test can replace the answer after
 * the polling is built. A test can also raise boxes or run ticks inside an answer to check how a
 * running tick holds them back.
 */
#include "TerminalPolling.h"

#include "ConfigEditing.h"
#include "Errors.h"
#include "FakePanel.h"
#include "FakeTerminalLibrary.h"
#include "LogCapture.h"

#include <gtest/gtest.h>
#include <regex>
#include <sstream>

namespace precivox {
namespace {

using test::FakePanel;
using test::FakePrompter;
using test::FakeTerminalLibrary;

// Fields are built in declaration order, so the library, panel, boxes, answers and target exist
// before the polling that takes them.
struct Polling : ::testing::Test {
    FakeTerminalLibrary library;
    FakePanel panel;
    FakePrompter prompter;
    TickBoxes boxes{prompter};
    ScanAnswers answers{library};
    ConfigurationTarget target;
    test::LogCapture log;
    // Every scan the polling handed on, as (terminal, barcode), in the order taken.
    std::vector<std::pair<int32_t, std::string>> scans;
    // Default answer: NOTFOUND to the terminal, then SilentAbort, so the scan ends without a
    // normal return.
    std::function<void(int32_t, const std::string&)> answer = [this](int32_t terminal,
                                                                     const std::string&) {
        answers.sendNotFound(terminal);
        throw SilentAbort();
    };
    TerminalPolling polling{library,
                            panel,
                            boxes,
                            answers,
                            target,
                            [this](int32_t terminal, const std::string& barcode) {
                                // Recorded before the answer runs, so a scan whose answer throws
                                // is still counted.
                                scans.emplace_back(terminal, barcode);
                                answer(terminal, barcode);
                            }};

    // A configuration reply with the given server and display time, "BEM-VINDO" in the fourth text
    // and every other field zeroed; the server must fit in its field, since strcpy does not check.
    TConfigTerminal reply(const char* server, uint8_t time, int32_t terminal = 0) {
        TConfigTerminal config{};
        config.terminal = terminal;
        std::strcpy(config.server, server);
        std::strcpy(config.texts[3], "BEM-VINDO");
        config.displayTime = time;
        return config;
    }
};

// One listing scenario: slots as (slot index, terminal, address), then the table's count. For each
// tick it gives the expected panel lines, highlighted row and marked terminal. alivePerTick holds
// the terminals sent ALIVE in the last tick only, since the sent list is cleared before each.
struct ListCase {
    const char* name;
    std::vector<std::tuple<int, int32_t, const char*>> slots;
    int32_t count;
    std::vector<std::vector<std::string>> linesPerTick;
    std::vector<int> highlightPerTick;
    std::vector<int32_t> markedPerTick;
    std::vector<int32_t> alivePerTick;
};

TEST_F(Polling, ListsHighlightsAndKeepsAliveAsTheWalkRuleSays) {
    // In the two-terminal case the first tick highlights row 0 yet marks terminal 5, the last
    // line; the second tick then finds 5 on row 1 and highlights it.
    const ListCase cases[] = {
        {"none", {}, 0, {{}}, {-1}, {-1}, {}},
        {"one terminal", {{0, 7, "192.168.0.50"}}, 1, {{"192.168.0.50:7"}}, {0}, {7}, {7}},
        {"first refresh remembers the last line, the next highlights it",
         {{0, 3, "10.0.0.3"}, {1, 5, "10.0.0.5"}},
         2,
         {{"10.0.0.3:3", "10.0.0.5:5"}, {"10.0.0.3:3", "10.0.0.5:5"}},
         {0, 1},
         {5, 5},
         {3, 5}},
        {"empty slots skipped, walk stops at the count",
         {{1, 4, "10.0.0.4"}, {3, 9, "10.0.0.9"}, {5, 11, "10.0.0.11"}},
         2,
         {{"10.0.0.4:4", "10.0.0.9:9"}},
         {0},
         {9},
         {4, 9}},
        {"a count of 0 still lists slot 0 and nothing after",
         {{0, 6, "10.0.0.6"}, {1, 8, "10.0.0.8"}},
         0,
         {{"10.0.0.6:6"}},
         {0},
         {6},
         {6}},
        {"slots 1022 and 1023 are never examined",
         {{1021, 2, "10.0.0.2"}, {1022, 12, "10.0.0.12"}, {1023, 13, "10.0.0.13"}},
         3,
         {{"10.0.0.2:2"}},
         {0},
         {2},
         {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTerminalLibrary fresh;
        FakePanel freshPanel;
        ScanAnswers freshAnswers{fresh};
        // Each case gets its own library, panel and answers, so no table or marked terminal
        // carries over from an earlier case; no barcode is queued here.
        TerminalPolling walk{fresh, freshPanel, boxes, freshAnswers, target, {}};
        for (auto [slot, terminal, address] : c.slots)
            fresh.setSlot(slot, terminal, address);
        fresh.table.count = c.count;
        for (size_t tick = 0; tick < c.linesPerTick.size(); ++tick) {
            // Cleared before each tick, so the ALIVE check after the loop sees the last tick's
            // sends only.
            fresh.sent.clear();
            walk.Timer2Timer();
            EXPECT_EQ(freshPanel.lines, c.linesPerTick[tick]) << "tick " << tick;
            EXPECT_EQ(freshPanel.highlighted, c.highlightPerTick[tick]) << "tick " << tick;
            EXPECT_EQ(walk.terminalMarcado(), c.markedPerTick[tick]) << "tick " << tick;
        }
        EXPECT_EQ(fresh.sentTo("ALIVE"), c.alivePerTick);
    }
}

// Terminal 5 is marked on row 1 after two ticks. Once the table no longer holds it, the highlight
// falls back to row 0 while the marked terminal becomes 4, the last line, as on a first refresh.
// An empty table then marks -1 and clears the lines.
TEST_F(Polling, MarkedTerminalGoneFallsBackToTheFirstLine) {
    library.setSlot(0, 3, "10.0.0.3");
    library.setSlot(1, 5, "10.0.0.5");
    library.table.count = 2;
    polling.Timer2Timer();
    polling.Timer2Timer();
    EXPECT_EQ(panel.highlighted, 1);
    // Resets the table, so only the slots set next are present.
    library.table = {};
    library.setSlot(0, 3, "10.0.0.3");
    library.setSlot(1, 4, "10.0.0.4");
    library.table.count = 2;
    polling.Timer2Timer();
    EXPECT_EQ(panel.highlighted, 0);
    EXPECT_EQ(polling.terminalMarcado(), 4);
    library.table = {};
    polling.Timer2Timer();
    EXPECT_EQ(polling.terminalMarcado(), -1);
    EXPECT_TRUE(panel.lines.empty());
}

// Two barcodes are queued, but each tick takes just the first one left. The barcode goes on byte
// for byte, with its leading space and carriage return kept, and the log shows the carriage return
// escaped as \x0D.
TEST_F(Polling, TakesOneBarcodePerTickFromByteOne) {
    library.queueBarcode(7, " 7891234567895\r");
    library.queueBarcode(8, "123");
    polling.Timer1Timer();
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(scans[0], std::make_pair(7, std::string(" 7891234567895\r")));
    EXPECT_EQ(library.sentTo("NOTFOUND"), std::vector<int32_t>{7});
    polling.Timer1Timer();
    EXPECT_EQ(scans.size(), 2u);
    EXPECT_NE(log.text().find("terminal 7, barcode \" 7891234567895\\x0D\", NOTFOUND"),
              std::string::npos)
        << log.text();
}

// Each scan's log line says how it was priced: a path note, a label note or "plain", then the wait
// and service times in ms. A CR LF pair inside a note is logged as " | ".
TEST_F(Polling, LogsHowEachScanWasPricedAndHowLongItWaitedOnOneLine) {
    // This answer returns normally, without SilentAbort, and its line is logged all the same.
    answer = [this](int32_t terminal, const std::string&) {
        answers.notePath("rule", "(product): Praticando Preço 1 do produto.\r\nAplicando");
        answers.sendPrice(terminal,
                          "A\xC7\xDA"
                          "CAR",
                          "4,99");
    };
    library.queueBarcode(7, "1");
    polling.Timer1Timer();
    answer = [this](int32_t terminal, const std::string&) {
        // The label note belongs to this scan only; the third scan's line says "plain".
        answers.noteLabel("label code 01234 value 001299");
        answers.sendPrice(terminal, "PICANHA KG", "69,90");
        throw SilentAbort();
    };
    library.queueBarcode(7, "2012340012993");
    polling.Timer1Timer();
    // The label is the scan's own: the next scan's line has none.
    answer = [this](int32_t terminal, const std::string&) {
        answers.sendPrice(terminal, "ARROZ", "22,50");
        throw SilentAbort();
    };
    // The wait runs from the scan's arrival at the library, not from the tick that took it.
    library.queueBarcode(7, "2", std::chrono::steady_clock::now() - std::chrono::seconds(30));
    polling.Timer1Timer();
    EXPECT_NE(log.text().find("PRICE \"AÇÚCAR\" 4,99, rule (product): Praticando Preço 1 do "
                              "produto. | Aplicando (wait 0 ms, service "),
              std::string::npos)
        << log.text();
    EXPECT_NE(log.text().find("barcode \"2012340012993\", PRICE \"PICANHA KG\" 69,90, label code "
                              "01234 value 001299, plain (wait "),
              std::string::npos)
        << log.text();
    // Captures the wait so it can be checked as a number: the barcode arrived 30 s before the
    // tick, so the wait is at least 30000 ms.
    const std::regex plain(R"(PRICE "ARROZ" 22,50, plain \(wait (\d+) ms, service \d+ ms\))");
    const std::string lines = log.text();
    std::smatch waited;
    ASSERT_TRUE(std::regex_search(lines, waited, plain)) << lines;
    EXPECT_GE(std::stoi(waited[1]), 30'000);
}

// A barcode of length zero is dropped before the callback, and nothing is sent to the terminal.
TEST_F(Polling, DropsABarcodeOfLengthZeroAndNeverReadsPastTheBuffer) {
    library.queueBarcode(7, "");
    polling.Timer1Timer();
    EXPECT_TRUE(scans.empty());
    EXPECT_TRUE(library.sent.empty());

    // A barcode whose length field claims the whole buffer, with byte 0 zero and the rest '8'. The
    // barcode is read from byte 1, so the expected text is kBarcodeBufferSize - 1 eights and
    // nothing past the buffer.
    FakeTerminalLibrary::Barcode full{9, {}, kBarcodeBufferSize, {}};
    full.buffer.fill('8');
    full.buffer[0] = 0;
    library.barcodes.push_back(full);
    polling.Timer1Timer();
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(scans[0].second, std::string(kBarcodeBufferSize - 1, '8'));
}

TEST_F(Polling, ShowsTheAskedTerminalsConfigurationReplyInTheBoxes) {
    // choose then markAsked makes terminal 4 the one asked, so its reply is taken into the boxes.
    target.choose(4);
    target.markAsked();
    TConfigTerminal config = reply("192.168.0.10", 200, 4);
    // A text field filled to its full width has no terminator, so the box must take exactly
    // kTerminalTextField bytes and nothing from the next field.
    std::memset(config.texts[0], 'A', kTerminalTextField); // no zero byte in the field
    library.replies.push_back(config);
    polling.Timer1Timer();
    EXPECT_EQ(panel.texts[ConfigBox::server], "192.168.0.10");
    EXPECT_EQ(panel.texts[ConfigBox::text1], std::string(kTerminalTextField, 'A'));
    EXPECT_EQ(panel.texts[ConfigBox::text4], "BEM-VINDO");
    EXPECT_EQ(panel.texts[ConfigBox::displayTime], "200");
}

// Any terminal can send a configuration unasked: in the boxes, edited and saved, its server
// address would point the target at whoever sent it.
TEST_F(Polling, OnlyTheReplyOfTheTerminalAskedFillsTheBoxes) {
    // Wires the configuration buttons to the same panel, table and target, so clicks in the steps
    // change which terminal is asked.
    ConfigEditing editing{library, panel, prompter, polling.tabConectados(), target};
    std::vector<int32_t> reported;
    // Reports every reply by its sender, taken or kept out; the last check lists all six.
    polling.setConfigurationReceived(
        [&](int32_t terminal, const TerminalConfiguration&) { reported.push_back(terminal); });
    // In order: choosing 9 and clicking asks 9. Choosing 3 only moves the target, so 9 stays asked
    // and its reply is still taken, also after Salvar. The next click asks the current target 3,
    // and from then on 9's reply is kept out.
    const struct {
        const char* what;
        std::function<void()> before;
        int32_t from;
        bool taken;
        const char* logged; // for a reply kept out
    } steps[] = {
        {"nothing asked yet", [] {}, 3, false, "(no terminal was asked)"},
        {"another terminal than the one asked",
         [&] {
             target.choose(9);
             editing.bConfigurClick();
         },
         3, false, "(terminal 9 was asked)"},
        {"the one asked, after a click moved the target", [&] { target.choose(3); }, 9, true,
         nullptr},
        {"the one asked, after Salvar closed the boxes", [&] { editing.bSalvarClick(); }, 9, true,
         nullptr},
        {"the one asked before, once another was asked", [&] { editing.bConfigurClick(); }, 9,
         false, "(terminal 3 was asked)"},
        {"the one asked now", [] {}, 3, true, nullptr},
    };
    int step = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.before();
        const std::string server = "10.0." + std::to_string(s.from) + "." + std::to_string(++step);
        TConfigTerminal config = reply(server.c_str(), 200, s.from);
        // An escape sequence and a quote in the first text, which the log line must show escaped
        // as \x1B and \", not raw.
        std::strcpy(config.texts[0], "\x1B[2J\"");
        const std::string before = panel.texts[ConfigBox::server];
        // Captured to check that a reply, taken or not, leaves unchanged whether the boxes are
        // being edited.
        const bool editing = panel.editing;
        log.clear();
        library.replies.push_back(config);
        polling.Timer1Timer();
        EXPECT_EQ(panel.texts[ConfigBox::server], s.taken ? server : before);
        EXPECT_EQ(panel.editing, editing) << "a reply leaves the boxes' state as it was";
        if (s.logged) {
            EXPECT_NE(
                log.text().find("configuration reply from terminal " + std::to_string(s.from) +
                                " kept out of the boxes " + s.logged + ": \"" + server +
                                "\" \"\" \"\" \"\\x1B[2J\\\"\" \"\" \"\" \"BEM-VINDO\" 200\n"),
                std::string::npos)
                << log.text();
        } else {
            // A reply taken into the boxes logs nothing.
            EXPECT_EQ(log.text(), "");
        }
    }
    EXPECT_EQ(reported, (std::vector<int32_t>{3, 3, 9, 9, 9, 3})) << "every reply, by its sender";
}

// A reply that arrives with a scan is taken only when the scan's answer returns normally. After
// SilentAbort or a DatabaseError the boxes stay empty, and the error is shown as its text with a
// period added.
TEST_F(Polling, ReplyWaitsForTheNextTickWhenTheScanEndsWithoutReturning) {
    target.choose(0);
    target.markAsked();
    library.replies.push_back(reply("10.0.0.1", 5));
    library.queueBarcode(7, "1");
    polling.Timer1Timer(); // silent abort
    EXPECT_TRUE(panel.texts.empty());
    EXPECT_TRUE(prompter.boxes.empty());

    answer = [](int32_t, const std::string&) { throw DatabaseError("Lost connection"); };
    library.queueBarcode(7, "2");
    polling.Timer1Timer();
    EXPECT_TRUE(panel.texts.empty());
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].text, "Lost connection.");

    answer = [this](int32_t terminal, const std::string&) {
        answers.sendPrice(terminal, "ARROZ", "22,50");
    };
    library.queueBarcode(7, "3");
    polling.Timer1Timer(); // normal return: the reply is taken in the same tick
    EXPECT_EQ(panel.texts[ConfigBox::server], "10.0.0.1");
}

// With nobody at an unattended box, a box that held its tick would hold every answer.
TEST_F(Polling, ABoxRaisedInsideATickShowsAfterItAndTicksGoOnUnderIt) {
    // A listed terminal, so Timer2Timer has one to send ALIVE to.
    library.setSlot(0, 7, "10.0.0.7");
    library.table.count = 1;
    const std::string text = "Erro no método executescalar, erro: gone\r\nComando: select 1";
    bool shownInsideTheTick = true;
    // Barcode "1" raises a box, ticks again from inside and fails; any other barcode is answered
    // NOTFOUND.
    answer = [&](int32_t terminal, const std::string& barcode) {
        if (barcode != "1") {
            answers.sendNotFound(terminal);
            return;
        }
        boxes.showMessage("Erro...", text, MessageIcon::error);
        // False when the box was held back rather than shown while the tick still runs.
        shownInsideTheTick = !prompter.boxes.empty();
        // A dialog's loop inside the tick delivers the timers' ticks: they must not run.
        polling.Timer1Timer();
        polling.Timer2Timer();
        throw DatabaseError("gone");
    };
    size_t answeredUnderTheBox = 0, keptAliveUnderTheBox = 0;
    // Runs when a box is shown, and only for the first one, to play ticks under it.
    prompter.onShow = [&] { // the box's own loop
        if (prompter.boxes.size() != 1)
            return;
        polling.Timer1Timer();
        polling.Timer2Timer();
        answeredUnderTheBox = library.sentTo("NOTFOUND").size();
        keptAliveUnderTheBox = library.sentTo("ALIVE").size();
    };
    library.queueBarcode(7, "1");
    library.queueBarcode(7, "2");
    polling.Timer1Timer();

    // Under the box the scan "2" was answered and terminal 7 kept alive once, while the ticks
    // nested inside the running tick did nothing. The tick's own error follows as a second box
    // captioned "Precivox", its text with a period added.
    EXPECT_FALSE(shownInsideTheTick);
    EXPECT_EQ(answeredUnderTheBox, 1u);
    EXPECT_EQ(keptAliveUnderTheBox, 1u);
    ASSERT_EQ(prompter.boxes.size(), 2u);
    EXPECT_EQ(prompter.boxes[0].caption, "Erro...");
    EXPECT_EQ(prompter.boxes[0].text, text);
    EXPECT_EQ(prompter.boxes[0].icon, MessageIcon::error);
    EXPECT_EQ(prompter.boxes[1].caption, "Precivox")
        << "the tick's error after the boxes it raised";
    EXPECT_EQ(prompter.boxes[1].text, "gone.");
    EXPECT_EQ(scans.size(), 2u);
}

// A price asked by address is priced and reported as a scan is, and handed back, not sent.
TEST_F(Polling, AnswersAPriceAskedByAddressAsAScanWithoutSendingIt) {
    library.setSlot(0, 7, "10.0.0.7");
    std::vector<ScanReport> reported;
    polling.setScanReported([&](const ScanReport& report) { reported.push_back(report); });
    answer = [this](int32_t terminal, const std::string& barcode) {
        if (barcode == "9")
            throw DatabaseError("gone");
        answers.sendPrice(terminal, "ARROZ", "22,50");
        throw SilentAbort();
    };
    const auto arrived = std::chrono::steady_clock::now() - std::chrono::seconds(2);
    // Priced for terminal 7 on behalf of an asking address, with the arrival 2 s back, so the
    // returned report's wait is at least 2 s.
    const auto priced = polling.answerAsked(7, 0x0100007F, "1", arrived);
    ASSERT_TRUE(priced);
    EXPECT_EQ(priced->terminal, 7);
    EXPECT_EQ(priced->askedFrom, 0x0100007Fu);
    EXPECT_EQ(priced->sent.answer, ScanAnswers::Record::Answer::price);
    EXPECT_EQ(priced->sent.description, "ARROZ");
    EXPECT_GE(priced->wait, std::chrono::seconds(2));
    EXPECT_TRUE(library.sent.empty()) << "terminal 7 asked nothing";

    // kNoTerminal with a failing answer: the report still comes back carrying the error, and the
    // error goes to a box and to the log as a scan's would.
    const auto failed = polling.answerAsked(kNoTerminal, 0x0100007F, "9", arrived);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->error, "gone");
    EXPECT_EQ(prompter.boxes.size(), 1u) << "its error reported as a scan's";
    EXPECT_NE(log.text().find("no terminal, barcode \"9\", no answer, error: gone"),
              std::string::npos)
        << log.text();
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[1].terminal, kNoTerminal);

    // A scan afterwards goes to its terminal again.
    library.queueBarcode(7, "2");
    polling.Timer1Timer();
    EXPECT_EQ(library.sentTo("PRICE"), std::vector<int32_t>{7});

    // Inside a running tick (a dialog's loop) nothing is priced: it is asked again after.
    std::optional<ScanReport> inside = ScanReport{};
    int ended = 0;
    // Counts tick ends, to show that the scan's tick ended just once with the nested ask inside
    // it.
    polling.addTickEnded([&](bool) { ++ended; });
    answer = [&](int32_t terminal, const std::string&) {
        inside = polling.answerAsked(kNoTerminal, 0x0100007F, "3", arrived);
        answers.sendNotFound(terminal);
    };
    library.queueBarcode(7, "4");
    polling.Timer1Timer();
    EXPECT_FALSE(inside);
    EXPECT_EQ(ended, 1);
}

} // namespace
} // namespace precivox
