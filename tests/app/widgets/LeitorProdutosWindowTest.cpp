/*
 * Exercises the main window through Qt Test and GoogleTest, with the window wired to its form the
 * way the program wires them. The MainWindow fixture builds each form from a terminal library, a
 * prompter and an optional discount-table dialog factory. It also counts how often the form's
 * close handler runs. ConfigurationFlow swaps the fake library for a terminal server on loopback
 * and speaks to it over real connections. DiscountTableBox adds a test database and the real table
 * dialog. The form's ticks do not run by themselves here: tests call Timer1Timer and Timer2Timer
 * by hand, or from a QTimer, to move the work along.
 */
#include "LeitorProdutosWindow.h"

#include "CaptionCheck.h"
#include "FakePanel.h"
#include "FakeTerminalLibrary.h"
#include "FixedClock.h"
#include "MessageBoxPrompter.h"
#include "SelecionarTabelaDialogs.h"
#include "TConfigSistemaYOR.h"
#include "TFLeitorProdutos.h"
#include "TFSelecionarTabela.h"
#include "TerminalConnection.h"
#include "TerminalServer.h"
#include "TestDatabase.h"
#include "WindowWiring.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <gtest/gtest.h>
#include <list>
#include <sstream>

namespace precivox {
namespace {

using namespace std::chrono_literals;
using test::FakePrompter;
using test::FakeTerminalLibrary;

// Finds a descendant by object name. A missing one is recorded as a non-fatal failure naming it
// and comes back as null, so a table-driven check can skip that row and go on.
template <typename Widget = QWidget> Widget* child(QWidget& window, const char* name) {
    auto* widget = window.findChild<Widget*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

void click(QWidget& window, const char* name) {
    QTest::mouseClick(child(window, name), Qt::LeftButton);
}

// Runs `answer` on the next message box that opens, then presses its OK button.
void answerNextBox(std::function<void(QMessageBox&)> answer) {
    // The timer lives on the heap because it must keep polling after this function returns, inside
    // the event loop the box's exec starts; deleteLater frees it once the slot has finished.
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The timer can fire before the box is shown, or while another modal widget is active, so
        // it simply tries again 5 ms later.
        if (!box || !box->isVisible())
            return;
        // Stopping before `answer` runs keeps a nested wait inside `answer` from re-entering this
        // slot and answering the same box twice.
        poll->stop();
        poll->deleteLater();
        answer(*box);
        // OK is pressed only after `answer` returns, so `answer` can read the box and even wait
        // for other events while the box stays open.
        box->button(QMessageBox::Ok)->click();
    });
    poll->start();
}

// The main window wired to its form, as the program wires them, with terminals of the
// test's choosing; the database only where a test gives one.
class MainWindow : public ::testing::Test {
protected:
    // Collects the message boxes the form asks for instead of showing them; tests read their text,
    // caption and icon from `boxes`.
    FakePrompter prompter;
    // The forms' own, which outlive them.
    std::list<TickBoxes> tickBoxes;
    test::FixedClock clock;
    // A settings path that does not exist, so the settings and each form start as they would
    // without a settings file.
    const std::filesystem::path noSettings = "/nonexistent/sistema_yor.ini";
    TConfigSistemaYOR settings{noSettings};
    // Counts calls of the close handler that wire hands to every form; it is shared by all forms
    // built in one test.
    int ended = 0;

    // Builds a form over a new TdmGerente, fresh TickBoxes and the fixture's settings, then
    // connects the window to it. The caller keeps the returned form alive for as long as the
    // window is used. Every test declares the window before the form, so the form is destroyed
    // first.
    std::unique_ptr<TFLeitorProdutos> wire(TerminalLibrary& library, LeitorProdutosWindow& window,
                                           Prompter& errors,
                                           DiscountTableDialogFactory* dialogs = nullptr) {
        // emplace_back on a std::list never moves earlier elements, so a form from an earlier call
        // keeps a valid reference to its TickBoxes when wire is called again, as in the loop over
        // ways of closing.
        TickBoxes& boxes = tickBoxes.emplace_back(errors);
        auto form = std::make_unique<TFLeitorProdutos>(
            std::make_unique<TdmGerente>(boxes, settings),
            TFLeitorProdutos::Services{library, window, boxes, clock, noSettings,
                                       [this] { ++ended; }, &window, dialogs});
        connectWindow(window, *form, errors);
        return form;
    }

    // Key clicks and focus moves act as a user's only in an active window. ASSERT_TRUE here leaves
    // only this helper, so a failure is reported but the caller goes on.
    static void showActive(QWidget& window) {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

TEST_F(MainWindow, ControlsSitWhereTheOperatorsKnowThem) {
    // The callback answers whether a notification area is available; here it says yes, so the tray
    // icon exists and can be checked.
    LeitorProdutosWindow window([] { return true; });
    EXPECT_EQ(window.windowTitle().toStdString(), "Precivox 1.0.0.8");
    // Panel1 ends at x 326 + 243 = 569 and both panels are 167 high, so the window is exactly as
    // large as its two panels.
    EXPECT_EQ(window.size(), QSize(569, 167));
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "fixed size";
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window.windowIcon().isNull());

    // Each row gives a control's object name, its parent's object name, its geometry relative to
    // that parent, its shown text and whether it is enabled. In this viewing state every line
    // edit, bSalvar and both table labels are disabled.
    const struct {
        const char* name;
        const char* parent;
        QRect geometry;
        QString text;
        bool enabled;
    } controls[] = {
        {"Panel2", "FLeitorProdutos", {0, 0, 313, 167}, {}, true},
        {"ListBConec", "Panel2", {1, 1, 104, 165}, {}, true},
        {"LabServIP", "Panel2", {111, 5, 80, 13}, "Servidor", true},
        {"edServer", "Panel2", {111, 18, 80, 21}, "192.168.0.1", false},
        {"LabCliIP", "Panel2", {111, 45, 80, 13}, "Client IP", true},
        {"edCliente", "Panel2", {111, 58, 80, 21}, "192.168.0.1", false},
        {"LabNetMask", "Panel2", {111, 85, 80, 13}, "Mascara", true},
        {"edMascara", "Panel2", {111, 98, 80, 21}, "192.168.0.1", false},
        {"LabTimeExi", "Panel2", {111, 125, 80, 13}, "Tempo Exibição", true},
        {"edTempo", "Panel2", {111, 138, 80, 21}, "1", false},
        {"LabText1", "Panel2", {194, 5, 111, 13}, "Texto 1", true},
        {"edTexto1", "Panel2", {194, 18, 111, 21}, "192.168.0.1", false},
        {"LabText2", "Panel2", {194, 45, 111, 13}, "Texto 2", true},
        {"edTexto2", "Panel2", {194, 58, 111, 21}, "192.168.0.1", false},
        {"LabText3", "Panel2", {194, 85, 111, 13}, "Texto 3", true},
        {"edTexto3", "Panel2", {194, 98, 111, 21}, "192.168.0.1", false},
        {"LabText4", "Panel2", {194, 125, 111, 13}, "Texto 4", true},
        {"edTexto4", "Panel2", {194, 138, 111, 21}, "192.168.0.1", false},
        {"Panel1", "FLeitorProdutos", {326, 0, 243, 167}, {}, true},
        {"GroupBox1", "Panel1", {6, 3, 231, 95}, {}, true},
        {"checkTabela", "GroupBox1", {13, 15, 108, 17}, "Selecionar Tabela", true},
        {"Label1", "GroupBox1", {65, 43, 100, 13}, "Tabela de Desconto:", false},
        {"lblTabela", "GroupBox1", {18, 65, 196, 13}, "", false},
        {"bSalvar", "Panel1", {8, 107, 105, 25}, "Salvar Configuração", false},
        {"bConfigur", "Panel1", {8, 132, 105, 25}, "Configuração", true},
        {"Bevel1", "Panel1", {122, 108, 2, 50}, {}, true},
        {"bMinimizar", "Panel1", {133, 107, 105, 25}, "Esconder", true},
        {"bSair", "Panel1", {133, 132, 105, 25}, "Sair", true},
    };
    for (const auto& c : controls) {
        QWidget* widget = child(window, c.name);
        // child has already recorded the missing control, so the rest of the row is skipped rather
        // than dereferencing null.
        if (!widget)
            continue;
        EXPECT_EQ(widget->parentWidget()->objectName(), c.parent) << c.name;
        EXPECT_EQ(widget->geometry(), c.geometry) << c.name;
        EXPECT_EQ(widget->isEnabled(), c.enabled) << c.name;
        QString text;
        // Only labels, line edits and buttons carry text; the panels, the list, the group box and
        // the bevel keep an empty text, matching their empty entries.
        if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            text = edit->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text();
        EXPECT_EQ(text.toStdString(), c.text.toStdString()) << c.name;
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            // The disabled line edits share one shaded base colour, the same one boxesOpen expects
            // for any disabled box.
            EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(226, 231, 227)) << c.name;
        }
    }
    EXPECT_FALSE(child<QCheckBox>(window, "checkTabela")->isChecked());
    EXPECT_EQ(child<QLabel>(window, "lblTabela")->alignment(), Qt::AlignCenter);
    EXPECT_EQ(window.configBox(ConfigBox::text4)->maxLength(), 21);
    // At the default texts no caption is cut off.
    EXPECT_EQ(test::clippedCaptions(window), std::vector<std::string>{});

    // A description wider than the label keeps the label's size: cut short, whole in the tip.
    const std::string longest(60, 'W');
    // U+2026 is the ellipsis the shortened text must end with. clippedCaptions staying empty
    // afterwards shows the shortened text fits the unchanged label.
    window.showChosenTable(longest);
    auto* lblTabela = child<QLabel>(window, "lblTabela");
    EXPECT_TRUE(lblTabela->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(lblTabela->toolTip().toStdString(), longest);
    EXPECT_EQ(test::clippedCaptions(window), std::vector<std::string>{});

    // The tray icon is checked without showing the window; its tooltip and icon are set at
    // construction.
    EXPECT_EQ(window.trayIcon()->toolTip().toStdString(), "Precivox");
    EXPECT_FALSE(window.trayIcon()->icon().isNull());
}

TEST_F(MainWindow, EnterMovesTheFocusAsTabDoesSkippingDisabledControls) {
    FakeTerminalLibrary library;
    LeitorProdutosWindow window;
    auto form = wire(library, window, prompter);
    showActive(window);

    // Puts the focus on `from`, presses `key` `steps` times on whatever holds the focus, and
    // records each control it lands on.
    auto walk = [&](const char* from, Qt::Key key, size_t steps) {
        child(window, from)->setFocus();
        std::vector<std::string> names;
        for (size_t i = 0; i < steps; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key);
            names.push_back(QApplication::focusWidget()->objectName().toStdString());
        }
        return names;
    };
    // In viewing mode the walk from the list passes only enabled controls, skipping every box and
    // bSalvar, and reaches the list again on the fifth press. Return, Enter and Tab must give the
    // same order.
    const std::vector<std::string> viewing{"bSair", "bMinimizar", "bConfigur", "checkTabela",
                                           "ListBConec"};
    EXPECT_EQ(walk("ListBConec", Qt::Key_Return, 5), viewing);
    EXPECT_EQ(walk("ListBConec", Qt::Key_Enter, 5), viewing);
    EXPECT_EQ(walk("ListBConec", Qt::Key_Tab, 5), viewing);

    // While editing, the boxes and bSalvar become reachable and bConfigur drops out. The cycle now
    // takes 13 presses back to edServer, and it follows the window's tab order, not the boxes'
    // places on screen.
    window.setConfigEditing(true);
    const std::vector<std::string> editing{
        "edCliente",  "edMascara", "edTexto1",   "edTexto2", "edTempo",     "edTexto3", "edTexto4",
        "ListBConec", "bSair",     "bMinimizar", "bSalvar",  "checkTabela", "edServer"};
    EXPECT_EQ(walk("edServer", Qt::Key_Return, 13), editing);
    EXPECT_EQ(walk("edServer", Qt::Key_Tab, 13), editing);
    // Moving the focus, even with Enter, must neither send anything to the terminals nor end the
    // program.
    EXPECT_TRUE(library.sent.empty());
    EXPECT_EQ(ended, 0);
}

TEST_F(MainWindow, EveryWayOfClosingRunsTheCloseHandlerOnceAndSendsNothing) {
    const struct {
        const char* name;
        std::function<void(LeitorProdutosWindow&)> close;
    } ways[] = {
        {"Sair", [](LeitorProdutosWindow& w) { click(w, "bSair"); }},
        {"Esc while editing",
         [](LeitorProdutosWindow& w) {
             // Editing is opened and a box changed first, to show that Esc closes the program even
             // with unsaved edits, not merely leaving editing.
             w.setConfigEditing(true);
             w.configBox(ConfigBox::text1)->setText("EDITADO");
             QTest::keyClick(w.configBox(ConfigBox::text1), Qt::Key_Escape);
         }},
        {"Esc in the list",
         [](LeitorProdutosWindow& w) { QTest::keyClick(w.terminalList(), Qt::Key_Escape); }},
        {"title bar", [](LeitorProdutosWindow& w) { w.close(); }},
        {"while hidden",
         [](LeitorProdutosWindow& w) {
             // A window already hidden behind its icon is closed too, and must still run the
             // handler.
             w.hide();
             w.close();
         }},
    };
    for (const auto& way : ways) {
        FakeTerminalLibrary library;
        LeitorProdutosWindow window([] { return true; });
        auto form = wire(library, window, prompter);
        window.show();
        // The counter is shared by the forms of all iterations, so it is reset before each way.
        ended = 0;
        way.close(window);
        EXPECT_EQ(ended, 1) << way.name;
        // Closing destroys the form's connection and its TdmGerente and hides the tray icon.
        EXPECT_EQ(form->conexao(), nullptr) << way.name << ": CONEXAO destroyed";
        EXPECT_EQ(form->dmGerente(), nullptr) << way.name;
        EXPECT_FALSE(window.trayIcon()->isVisible()) << way.name;
        EXPECT_TRUE(library.sent.empty()) << way.name;
        // A second close of the same window must not run the handler again.
        window.close();
        EXPECT_EQ(ended, 1) << way.name << ": once";
    }
    // No way of closing asks the user anything.
    EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(MainWindow, HidesBehindItsIconAndComesBackOnAClick) {
    LeitorProdutosWindow window([] { return true; });
    QSystemTrayIcon& tray = *window.trayIcon();
    window.show();
    EXPECT_TRUE(tray.isVisible()) << "after start";

    // Emitting activated directly drives the same slot that a click on the icon reaches.
    Q_EMIT tray.activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(tray.isVisible()) << "a click on the icon changes nothing while shown";

    const QSystemTrayIcon::ActivationReason clicks[] = {
        QSystemTrayIcon::Trigger, QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick};
    // Each reason (left, right or middle click) must restore the hidden window and hide the icon
    // again.
    for (auto reason : clicks) {
        click(window, "bMinimizar");
        EXPECT_FALSE(window.isVisible()) << reason;
        EXPECT_TRUE(tray.isVisible()) << reason;
        Q_EMIT tray.activated(reason);
        EXPECT_TRUE(window.isVisible()) << reason;
        EXPECT_FALSE(tray.isVisible()) << reason;
    }
}

TEST_F(MainWindow, WithoutANotificationAreaEsconderMinimisesInstead) {
    // With no notification area, the window cannot hide behind an icon, so Esconder minimises it
    // and it stays visible.
    LeitorProdutosWindow window([] { return false; });
    window.show();
    click(window, "bMinimizar");
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());
}

// The configuration of a real terminal, through the real terminal library.
class ConfigurationFlow : public MainWindow {
protected:
    void SetUp() override {
        TerminalServerOptions options;
        // Port 0 lets the system choose a free port; listeningPort then reports the bound one, and
        // 0 there means no listener, so the test stops.
        options.endpoint = ListenAddress{{127, 0, 0, 1}, 0};
        server = std::make_unique<TerminalServer>(options);
        server->vInitialize();
        server->tc_startserver();
        ASSERT_NE(server->listeningPort(), 0);
        // The server itself is passed as the terminal library, so the form works over real
        // sockets.
        form = wire(*server, window, prompter);
        showActive(window);
    }

    // Logs in as terminal `number` and checks that the greeting echoes the number, e.g. HELLO 9
    // gets WELCOME 9.
    std::unique_ptr<TerminalConnection> registerTerminal(int32_t number) {
        auto terminal =
            std::make_unique<TerminalConnection>("127.0.0.1", server->listeningPort(), 5s);
        terminal->send("HELLO " + std::to_string(number) + "\n");
        EXPECT_EQ(nextMessage(*terminal), "WELCOME " + std::to_string(number));
        return terminal;
    }

    // The next line other than a keep-alive, or "<none>".
    static std::string nextMessage(TerminalConnection& terminal,
                                   std::chrono::milliseconds wait = 5s) {
        for (;;) {
            auto reading = terminal.readLine(wait);
            if (reading.status != TerminalConnection::Status::Line)
                return "<none>";
            if (reading.line != "ALIVE")
                return reading.line;
        }
    }

    void clickLine(int row) {
        QListWidget* list = window.terminalList();
        // A list widget takes mouse input on its viewport, so the click goes there at the centre
        // of the row's rectangle; the row must exist and be visible.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }

    void type(ConfigBox box, const QString& text) {
        // Selecting all first makes the typing replace the old text. The keys go through the line
        // edit, so its length limit applies as it would for a user.
        window.configBox(box)->selectAll();
        QTest::keyClicks(window.configBox(box), text);
    }

    // Checks that each box is white when enabled and shaded when disabled, that bSalvar is enabled
    // exactly when the boxes are, and that bConfigur is enabled exactly when they are not. Returns
    // whether the server box is enabled.
    bool boxesOpen() {
        for (ConfigBox box :
             {ConfigBox::server, ConfigBox::client, ConfigBox::mask, ConfigBox::text1,
              ConfigBox::text2, ConfigBox::text3, ConfigBox::text4, ConfigBox::displayTime}) {
            QLineEdit* edit = window.configBox(box);
            const QColor expected = edit->isEnabled() ? Qt::white : QColor(226, 231, 227);
            EXPECT_EQ(edit->palette().color(QPalette::Base), expected)
                << edit->objectName().toStdString();
        }
        const bool open = window.configBox(ConfigBox::server)->isEnabled();
        EXPECT_EQ(child(window, "bSalvar")->isEnabled(), open);
        EXPECT_EQ(child(window, "bConfigur")->isEnabled(), !open);
        return open;
    }

    // Declared in this order so the form is destroyed first, then the window, then the server.
    std::unique_ptr<TerminalServer> server;
    LeitorProdutosWindow window{[] { return true; }};
    std::unique_ptr<TFLeitorProdutos> form;
};

TEST_F(ConfigurationFlow, AskShowEditAndSendToTheTerminalClickedLast) {
    auto nine = registerTerminal(9);
    auto three = registerTerminal(3);
    // The list fills only when Timer2Timer runs, so each poll calls it until both terminals show.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        form->polling().Timer2Timer();
        return window.terminalList()->count() == 2;
    }));
    // Rows read address:number; here the terminal that registered first, 9, is the first row.
    EXPECT_EQ(window.terminalList()->item(0)->text().toStdString(), "127.0.0.1:9");

    // With no row chosen, Configuração refuses with a box and leaves the boxes closed.
    click(window, "bConfigur");
    EXPECT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes.at(0).text, "Escolha um terminal.");
    EXPECT_FALSE(boxesOpen());

    // Clicking a row makes that terminal the configuration target. Opening the boxes then asks it,
    // and only it, for its configuration.
    clickLine(0);
    EXPECT_EQ(form->configurationTarget().FTerminalConfig(), 9);
    click(window, "bConfigur");
    EXPECT_TRUE(boxesOpen());
    EXPECT_EQ(nextMessage(*nine), "GETCONFIG");

    // Another terminal's configuration, unasked, with its own address as server.
    std::vector<int32_t> replied;
    // The hook tells the test when any reply has been handled, even one that changes nothing on
    // screen.
    form->polling().setConfigurationReceived(
        [&](int32_t terminal, const TerminalConfiguration&) { replied.push_back(terminal); });
    // Terminal 3 was never asked, so its reply, though handled, must leave the boxes at their
    // defaults.
    three->send("CONFIG 6.6.6.6\t10.0.0.3\t255.0.0.0\tX\tX\tX\tX\t9\n");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        form->polling().Timer1Timer();
        return !replied.empty();
    }));
    EXPECT_EQ(window.configBox(ConfigBox::server)->text().toStdString(), "192.168.0.1")
        << "terminal 3 was not asked";

    // The fields are tab-separated: server, client, mask, four texts and display time. The byte
    // 0xC1 is Latin-1 and must show as Á in the UTF-8 box.
    nine->send("CONFIG 10.0.0.1\t10.0.0.9\t255.0.0.0\tOL\xC1\tB\tC\tD\t200\n");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        form->polling().Timer1Timer();
        return window.configBox(ConfigBox::server)->text() == "10.0.0.1";
    }));
    EXPECT_EQ(window.configBox(ConfigBox::client)->text().toStdString(), "10.0.0.9");
    EXPECT_EQ(window.configBox(ConfigBox::text1)->text().toStdString(), "OLÁ");
    EXPECT_EQ(window.configBox(ConfigBox::displayTime)->text().toStdString(), "200");
    EXPECT_TRUE(boxesOpen()) << "a reply leaves the boxes open";

    // Ç and Ã typed here must go out as the single Latin-1 bytes C7 and C3.
    type(ConfigBox::text2, "PROMOÇÃO");
    // 26 letters typed into a box that keeps 21 leave A to U.
    type(ConfigBox::text3, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    type(ConfigBox::displayTime, "300");
    // Clicking another row while editing changes the target without closing the boxes, so Salvar
    // sends the edited values to terminal 3.
    clickLine(1);
    EXPECT_EQ(form->configurationTarget().FTerminalConfig(), 3);
    click(window, "bSalvar");
    // The fields follow the reply's order. Server, client and mask are terminal 9's, text1 and the
    // untouched D are as received, and text3 is cut to 21 letters. The typed 300 is expected as
    // 44, which is 300 modulo 256.
    EXPECT_EQ(nextMessage(*three),
              "SETCONFIG 10.0.0.1\t10.0.0.9\t255.0.0.0\tOL\xC1\tPROMO\xC7\xC3O\t"
              "ABCDEFGHIJKLMNOPQRSTU\tD\t44");
    EXPECT_FALSE(boxesOpen());
    // A short wait is enough to show that nothing reached terminal 9, the terminal whose
    // configuration was shown.
    EXPECT_EQ(nextMessage(*nine, 200ms), "<none>") << "the terminal asked is not sent to";
    EXPECT_EQ(prompter.boxes.size(), 1u);
}

TEST_F(ConfigurationFlow, ADisplayTimeThatIsNoIntegerLeavesTheBoxesOpenAndSendsNothing) {
    auto three = registerTerminal(3);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        form->polling().Timer2Timer();
        return window.terminalList()->count() == 1;
    }));
    clickLine(0);
    click(window, "bConfigur");
    EXPECT_EQ(nextMessage(*three), "GETCONFIG");

    type(ConfigBox::displayTime, "abc");
    click(window, "bSalvar");
    ASSERT_EQ(prompter.boxes.size(), 1u);
    // The wording, caption and error icon are checked exactly; the boxes stay open for a
    // correction.
    EXPECT_EQ(prompter.boxes[0].text, "'abc' is not a valid integer value.");
    EXPECT_EQ(prompter.boxes[0].caption, "Precivox");
    EXPECT_EQ(prompter.boxes[0].icon, MessageIcon::error);
    EXPECT_TRUE(boxesOpen());

    // A hexadecimal integer is accepted: 0x10 must go out as 16.
    type(ConfigBox::displayTime, "0x10");
    click(window, "bSalvar");
    // Had 'abc' sent anything, this first line would not end in 16; the two checks together show
    // the refusal sent nothing.
    const std::string sent = nextMessage(*three);
    EXPECT_EQ(sent.substr(0, 10), "SETCONFIG ") << "nothing went out for abc";
    EXPECT_EQ(sent.substr(sent.rfind('\t') + 1), "16");
    EXPECT_FALSE(boxesOpen());
}

TEST_F(MainWindow, TicksGoOnUnderAMessageBox) {
    FakeTerminalLibrary library;
    // Puts one terminal in the fake library's table, so the list has something to keep alive; no
    // row is clicked.
    library.setSlot(0, 5, "10.0.0.5");
    library.table.count = 1;
    LeitorProdutosWindow window([] { return true; });
    // A real prompter parented to the window, so the box runs its own modal loop.
    MessageBoxPrompter boxes(&window);
    auto form = wire(library, window, boxes);
    window.show();
    // Timer2Timer runs every 5 ms from the event loop, including the nested loop of the open box.
    QTimer timer2;
    QObject::connect(&timer2, &QTimer::timeout, [&] { form->polling().Timer2Timer(); });
    timer2.start(5);

    bool answered = false;
    answerNextBox([&](QMessageBox& box) {
        EXPECT_EQ(box.text().toStdString(), "Escolha um terminal.");
        EXPECT_EQ(box.parentWidget(), &window);
        // Waiting here, inside the box's loop, shows that the tick keeps sending ALIVE while the
        // box is modal.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !library.sentTo("ALIVE").empty(); }))
            << "the list is kept alive while the box is open";
        answered = true;
    });
    // The click returns only after the box has been answered and closed, so `answered` is already
    // set.
    click(window, "bConfigur");
    EXPECT_TRUE(answered);
    // After the refusal the boxes stay closed and no terminal was asked for its configuration.
    EXPECT_FALSE(window.configBox(ConfigBox::server)->isEnabled());
    EXPECT_TRUE(library.sentTo("GETCONFIG").empty());
}

// The discount table box with the real dialog on the test server.
class DiscountTableBox : public MainWindow {
protected:
    void SetUp() override {
        db.loadSchema();
        // Table 8 is marked padrao 'S' for empresa 0, filial 0. Two names are built with char() so
        // that they hold single non-ASCII bytes, which the window must show in UTF-8.
        db.run("insert into tabela_desconto (tabela_desconto_id, descricao, apagado) values"
               " (3, 'ATACADO', 'N'), (5, concat('CART', char(195), 'O DE CR', char(201),"
               " 'DITO'), 'N'), (8, concat('PADR', char(195), 'O'), 'N');"
               // Branch 0: the form's own without a settings file.
               "insert into empresa_tab_desconto (tabela_desconto_id, empresa_id, filial_id,"
               " padrao, apagado) values (8, 0, 0, 'S', 'N')");
        // Uses the real box prompter and the real dialog factory, so the table dialog opens
        // modally.
        form = wire(library, window, boxes, &dialogs);
        // Points the form's connection at the test database before any query runs.
        form->conexao()->parameters() = db.parameters();
        window.show();
    }

    // Ticks the box and runs `script` inside the dialog once it is open.
    void tickWith(std::function<void(TFSelecionarTabela&)> script) {
        bool ran = false;
        // The zero-delay shot fires inside the modal loop that the click starts, once the dialog
        // is active. If ASSERT_NE fails it leaves only this lambda, and `ran` staying false is
        // reported after the click returns.
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<TFSelecionarTabela*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            ran = true;
            script(*dialog);
            // Rejecting a dialog left open keeps the test from hanging in its loop.
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the script left the dialog open";
                dialog->reject();
            }
        });
        click(window, "checkTabela");
        EXPECT_TRUE(ran);
    }

    // Keys go to the dialog's grid, where the tests use F3, F5, Down and Escape.
    static void key(TFSelecionarTabela& dialog, Qt::Key key) {
        QTest::keyClick(dialog.grid(), key);
    }

    // The state with no table chosen: box unticked, both labels disabled, description empty and
    // discount table 0.
    void expectNoTable() {
        EXPECT_FALSE(checkTabela()->isChecked());
        EXPECT_FALSE(child(window, "Label1")->isEnabled());
        EXPECT_FALSE(child(window, "lblTabela")->isEnabled());
        EXPECT_EQ(child<QLabel>(window, "lblTabela")->text().toStdString(), "");
        EXPECT_EQ(form->pricing().FTabelaDesconto(), 0);
    }

    QCheckBox* checkTabela() { return child<QCheckBox>(window, "checkTabela"); }

    // Members are built top down and destroyed in reverse, so the form goes before the dialogs,
    // the prompter and the window it uses, and the database goes last.
    test::TestDatabase db;
    FakeTerminalLibrary library;
    LeitorProdutosWindow window{[] { return true; }};
    MessageBoxPrompter boxes{&window};
    SelecionarTabelaDialogs dialogs{window};
    std::unique_ptr<TFLeitorProdutos> form;
};

TEST_F(DiscountTableBox, OkShowsTheMarkedTableAndUntickingForgetsIt) {
    tickWith([&](TFSelecionarTabela& dialog) {
        bool refused = false;
        // F3 with no row marked is refused with an information box owned by the dialog, and the
        // dialog stays open.
        answerNextBox([&](QMessageBox& box) {
            EXPECT_EQ(box.windowTitle().toStdString(), "Atenção");
            EXPECT_EQ(box.text().toStdString(), "Defina uma tabela de desconto.");
            EXPECT_EQ(box.icon(), QMessageBox::Information);
            EXPECT_EQ(box.parentWidget(), &dialog) << "the dialog owns its boxes";
            refused = true;
        });
        key(dialog, Qt::Key_F3);
        EXPECT_TRUE(refused);
        // Down moves to the second row, here table 5; F5 marks it and F3 confirms and closes the
        // dialog.
        key(dialog, Qt::Key_Down);
        key(dialog, Qt::Key_F5);
        key(dialog, Qt::Key_F3);
    });
    // Confirming ticks the box, enables both labels and shows the description in UTF-8, with
    // discount table 5 in force.
    EXPECT_TRUE(checkTabela()->isChecked());
    EXPECT_TRUE(child(window, "Label1")->isEnabled());
    EXPECT_TRUE(child(window, "lblTabela")->isEnabled());
    EXPECT_EQ(child<QLabel>(window, "lblTabela")->text().toStdString(), "CARTÃO DE CRÉDITO");
    EXPECT_EQ(form->pricing().FTabelaDesconto(), 5);
    EXPECT_EQ(test::clippedCaptions(window), std::vector<std::string>{});

    // Unticking drops the table without opening the dialog.
    QTest::mouseClick(checkTabela(), Qt::LeftButton);
    expectNoTable();
}

TEST_F(DiscountTableBox, AChoiceFromTheConsoleShowsAndCanBeUntickedHere) {
    // A choice that arrives already made, with a Latin-1 description, is shown without opening the
    // dialog.
    form->chooseDiscountTable({5,
                               "CART\xC3O DE CR\xC9"
                               "DITO",
                               "S"});
    EXPECT_TRUE(checkTabela()->isChecked());
    EXPECT_TRUE(child(window, "lblTabela")->isEnabled());
    EXPECT_EQ(child<QLabel>(window, "lblTabela")->text().toStdString(), "CARTÃO DE CRÉDITO");
    EXPECT_EQ(form->pricing().FTabelaDesconto(), 5);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no dialog for a console's choice";

    QTest::mouseClick(checkTabela(), Qt::LeftButton);
    expectNoTable();

    form->chooseDiscountTable({3, "ATACADO", "S"});
    // Going back to the default also clears the shown table and leaves discount table 0.
    form->backToDefaultDiscountTable();
    expectNoTable();
}

TEST_F(DiscountTableBox, CancelAfterAChoiceClearsIt) {
    tickWith([&](TFSelecionarTabela& dialog) {
        // F5 and F3 without moving mark and confirm the first row, table 3.
        key(dialog, Qt::Key_F5);
        key(dialog, Qt::Key_F3);
    });
    ASSERT_EQ(form->pricing().FTabelaDesconto(), 3);
    QTest::mouseClick(checkTabela(), Qt::LeftButton);
    expectNoTable();
    // Escape cancels, and cancelling leaves no table and the box unticked.
    tickWith([&](TFSelecionarTabela& dialog) { key(dialog, Qt::Key_Escape); });
    expectNoTable();
}

TEST_F(DiscountTableBox, CancelClearsTheDefaultTableThePriceQueryStored) {
    // An unknown barcode from terminal 1 gets NOTFOUND after one Timer1Timer tick. The price query
    // still stores the branch default, table 8.
    library.queueBarcode(1, "999");
    form->polling().Timer1Timer();
    EXPECT_EQ(library.sentTo("NOTFOUND"), std::vector<int32_t>{1});
    ASSERT_EQ(form->pricing().FTabelaDesconto(), 8);
    EXPECT_FALSE(child(window, "lblTabela")->isEnabled()) << "the default is not shown";

    // Cancel in the dialog clears even the default that the query stored.
    tickWith([&](TFSelecionarTabela& dialog) {
        QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    });
    expectNoTable();
}

} // namespace
} // namespace precivox
