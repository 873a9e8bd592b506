/*
 * Builds the fixed-size main window in code: a left panel with the terminal list and eight
 * configuration boxes, a right panel with the discount table's tick box and four buttons, and a
 * tray icon. Widgets sit at absolute positions through placed(). User events go to Handlers given
 * later through setHandlers, and handle does nothing until then. The program drives the window
 * through showTerminals, the config-text methods, setConfigEditing and the table methods.
 * Program-made changes to the list and to setTableBoxTicked block signals so they do not look like
 * clicks. Closing hides the tray icon and runs FormClose once.
 */
#include "LeitorProdutosWindow.h"

#include "CaptionFit.h"
#include "ErrorReporting.h"
#include "KeyPreview.h"
#include "PrecivoxIcon.h"
#include "Version.h"
#include "WindowPlacement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QSystemTrayIcon>

namespace precivox {

namespace {

// The light grey 14936034 of the boxes while they cannot be edited.
const QColor kViewingColour(226, 231, 227);
// White marks boxes that can be edited.
const QColor kEditingColour(255, 255, 255);

constexpr int kLabelHeight = 13;
// FixedHeightItems forces every list row to this height.
constexpr int kListItemHeight = 13;
// Applied to every box except the display time.
constexpr int kConfigTextLength = 21; // the terminal's fields hold no more

// Only the Base role changes, so the background follows the editing state while the text colour
// stays the style's.
void paintBox(QLineEdit* box, const QColor& colour) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, colour);
    box->setPalette(palette);
}

// Keeps the style's width but fixes the height; together with setUniformItemSizes, every row is
// the same size.
class FixedHeightItems : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kListItemHeight};
    }
};

} // namespace

// The panels must exist before setTabOrder, setConfigEditing and fitCaptions touch their widgets.
// trayAvailable is consulted each time the window is hidden; defaultTrayAvailable asks Qt.
LeitorProdutosWindow::LeitorProdutosWindow(std::function<bool()> trayAvailable)
    : QWidget(nullptr), trayAvailable_(std::move(trayAvailable)) {
    setObjectName("FLeitorProdutos");
    setWindowTitle(kVersion);
    setWindowIcon(precivoxIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // 569 by 167 spans the left panel (0 to 313) and the right panel (326 to 569).
    setFixedSize(569, 167);
    setFont(desktopSansSerif(8));

    buildTerminalPanel();
    buildTablePanel();
    setTabOrder();
    setConfigEditing(false);
    fitCaptions(*this);
    // The three address boxes get the widest dotted-quad text as fitText's sample.
    for (ConfigBox box : {ConfigBox::server, ConfigBox::client, ConfigBox::mask})
        fitText(*configBox(box), "255.255.255.255");
    // FormKeyDown returns true for the keys it handles.
    new KeyPreview(*this, [this](const QKeyEvent& key) { return FormKeyDown(key.key()); });
    buildTrayIcon();
}

// The left half: the list of terminals and the configuration boxes.
void LeitorProdutosWindow::buildTerminalPanel() {
    leftPanel_ = placed(new QFrame(this), "Panel2", 0, 0, 313, 167);
    leftPanel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    ListBConec = placed(new QListWidget(leftPanel_), "ListBConec", 1, 1, 104, 165);
    ListBConec->setUniformItemSizes(true);
    ListBConec->setItemDelegate(new FixedHeightItems(ListBConec));
    // A click, or a move with the keys; never the refresh's own highlight (it blocks).
    connect(ListBConec, &QListWidget::currentRowChanged, this,
            [this] { handle(handlers_.ListBConecClick); });
    // clicked also covers a click on the line that is already current, which does not change
    // currentRow.
    connect(ListBConec, &QListWidget::clicked, this, [this] { handle(handlers_.ListBConecClick); });

    boxes_[size_t(ConfigBox::server)] =
        addConfigBox("edServer", "LabServIP", "Servidor", 111, 5, 80);
    boxes_[size_t(ConfigBox::client)] =
        addConfigBox("edCliente", "LabCliIP", "Client IP", 111, 45, 80);
    boxes_[size_t(ConfigBox::mask)] =
        addConfigBox("edMascara", "LabNetMask", "Mascara", 111, 85, 80);
    boxes_[size_t(ConfigBox::displayTime)] =
        addConfigBox("edTempo", "LabTimeExi", "Tempo Exibição", 111, 125, 80);
    boxes_[size_t(ConfigBox::text1)] = addConfigBox("edTexto1", "LabText1", "Texto 1", 194, 5, 111);
    boxes_[size_t(ConfigBox::text2)] =
        addConfigBox("edTexto2", "LabText2", "Texto 2", 194, 45, 111);
    boxes_[size_t(ConfigBox::text3)] =
        addConfigBox("edTexto3", "LabText3", "Texto 3", 194, 85, 111);
    boxes_[size_t(ConfigBox::text4)] =
        addConfigBox("edTexto4", "LabText4", "Texto 4", 194, 125, 111);
    // The display time starts at "1", while every other box starts with the address text that
    // addConfigBox puts in.
    configBox(ConfigBox::displayTime)->setText("1");
    for (ConfigBox box : {ConfigBox::server, ConfigBox::client, ConfigBox::mask, ConfigBox::text1,
                          ConfigBox::text2, ConfigBox::text3, ConfigBox::text4})
        configBox(box)->setMaxLength(kConfigTextLength);
}

// The right half: the discount table's choice and the four buttons.
void LeitorProdutosWindow::buildTablePanel() {
    rightPanel_ = placed(new QFrame(this), "Panel1", 326, 0, 243, 167);
    rightPanel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    tableGroup_ = placed(new QGroupBox(rightPanel_), "GroupBox1", 6, 3, 231, 95);
    checkTabela =
        placed(new QCheckBox("Selecionar Tabela", tableGroup_), "checkTabela", 13, 15, 108, 17);
    // Every change of the box, by the operator or by the program, runs its handler.
    connect(checkTabela, &QCheckBox::toggled, this, [this] { handle(handlers_.checkTabelaClick); });
    tableCaption_ =
        placed(new QLabel("Tabela de Desconto:", tableGroup_), "Label1", 65, 43, 100, 13);
    // The caption and label stay greyed until showChosenTable.
    tableCaption_->setEnabled(false);
    lblTabela = placed(new QLabel(tableGroup_), "lblTabela", 18, 65, 196, 13);
    lblTabela->setAlignment(Qt::AlignCenter);
    lblTabela->setEnabled(false);

    bSalvar =
        placed(new QPushButton("Salvar Configuração", rightPanel_), "bSalvar", 8, 107, 105, 25);
    connect(bSalvar, &QPushButton::clicked, this, [this] { handle(handlers_.bSalvarClick); });
    bConfigur = placed(new QPushButton("Configuração", rightPanel_), "bConfigur", 8, 132, 105, 25);
    connect(bConfigur, &QPushButton::clicked, this, [this] { handle(handlers_.bConfigurClick); });
    auto* bevel = placed(new QFrame(rightPanel_), "Bevel1", 122, 108, 2, 50);
    bevel->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    bMinimizar = placed(new QPushButton("Esconder", rightPanel_), "bMinimizar", 133, 107, 105, 25);
    // Hiding is handled by the window itself, not through handlers; Sair calls close, which
    // reaches closeEvent and FormClose.
    connect(bMinimizar, &QPushButton::clicked, this, [this] { bMinimizarClick(); });
    bSair = placed(new QPushButton("Sair", rightPanel_), "bSair", 133, 132, 105, 25);
    connect(bSair, &QPushButton::clicked, this, &QWidget::close);
    for (QPushButton* button : {bSalvar, bConfigur, bMinimizar, bSair})
        button->setAutoDefault(false);
}

// The left panel's controls before the right one's; disabled ones are skipped as the focus
// moves.
void LeitorProdutosWindow::setTabOrder() {
    // This is not the visual grid: after Texto 2 comes the display time, then Texto 3.
    QWidget* const order[] = {configBox(ConfigBox::server),
                              configBox(ConfigBox::client),
                              configBox(ConfigBox::mask),
                              configBox(ConfigBox::text1),
                              configBox(ConfigBox::text2),
                              configBox(ConfigBox::displayTime),
                              configBox(ConfigBox::text3),
                              configBox(ConfigBox::text4),
                              ListBConec,
                              bSair,
                              bMinimizar,
                              bConfigur,
                              bSalvar,
                              checkTabela};
    // Each consecutive pair is linked, so 14 widgets give 13 links.
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void LeitorProdutosWindow::buildTrayIcon() {
    // The icon is shown from the start; a restore from the tray hides it and Esconder shows it
    // again.
    RxTrayIcon1 = new QSystemTrayIcon(windowIcon(), this);
    RxTrayIcon1->setObjectName("RxTrayIcon1");
    RxTrayIcon1->setToolTip("Precivox");
    connect(RxTrayIcon1, &QSystemTrayIcon::activated, this, [this] { RxTrayIcon1Click(); });
    RxTrayIcon1->show();
}

LeitorProdutosWindow::~LeitorProdutosWindow() = default;

bool LeitorProdutosWindow::defaultTrayAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QLineEdit* LeitorProdutosWindow::addConfigBox(const char* name, const char* labelName,
                                              const QString& caption, int left, int top,
                                              int width) {
    auto* label =
        placed(new QLabel(caption, leftPanel_), labelName, left, top, width, kLabelHeight);
    // As the label's buddy, the label's mnemonic moves focus to the box.
    auto* box = placed(new QLineEdit("192.168.0.1", leftPanel_), name, left, top + 13, width, 21);
    label->setBuddy(box);
    return box;
}

// Only a pointer to the Prompter is kept, so it must outlive the window's use of handlers.
void LeitorProdutosWindow::setHandlers(Handlers handlers, Prompter& errors) {
    handlers_ = std::move(handlers);
    errors_ = &errors;
}

// An empty handler, or a call before setHandlers, does nothing; otherwise the handler runs through
// runReported with the Prompter.
void LeitorProdutosWindow::handle(const std::function<void()>& handler) {
    if (handler && errors_)
        runReported(*errors_, handler);
}

// Escape closes the window through closeEvent and FormClose. Return and Enter act like Tab. Any
// other key returns false.
bool LeitorProdutosWindow::FormKeyDown(int key) {
    switch (key) {
    case Qt::Key_Escape:
        // Whatever is being edited is dropped without a question.
        close();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        focusNextPrevChild(true);
        return true;
    default:
        return false;
    }
}

// The blocker keeps clear and setCurrentRow from firing currentRowChanged, so ListBConecClick does
// not run; a negative highlighted value sets no row.
void LeitorProdutosWindow::showTerminals(const std::vector<std::string>& lines, int highlighted) {
    const QSignalBlocker refreshIsNoClick(ListBConec);
    ListBConec->clear();
    for (const auto& line : lines)
        ListBConec->addItem(QString::fromStdString(line));
    if (highlighted >= 0)
        ListBConec->setCurrentRow(highlighted);
}

// Gives -1 when no line is current.
int LeitorProdutosWindow::selectedTerminalLine() const {
    return ListBConec->currentRow();
}

std::string LeitorProdutosWindow::configText(ConfigBox box) const {
    return configBox(box)->text().toStdString();
}

void LeitorProdutosWindow::setConfigText(ConfigBox box, const std::string& text) {
    configBox(box)->setText(QString::fromStdString(text));
    // A text wider than its box shows from its beginning.
    configBox(box)->setCursorPosition(0);
}

// Save and Configuração are opposites: saving is possible only while editing, and configuring only
// while viewing.
void LeitorProdutosWindow::setConfigEditing(bool editing) {
    for (ConfigBox box :
         {ConfigBox::server, ConfigBox::client, ConfigBox::mask, ConfigBox::displayTime,
          ConfigBox::text1, ConfigBox::text2, ConfigBox::text3, ConfigBox::text4}) {
        configBox(box)->setEnabled(editing);
        paintBox(configBox(box), editing ? kEditingColour : kViewingColour);
    }
    bSalvar->setEnabled(editing);
    bConfigur->setEnabled(!editing);
}

bool LeitorProdutosWindow::tableBoxTicked() const {
    return checkTabela->isChecked();
}

// Unlike setTableBoxTicked, signals are not blocked here, so when the box was ticked, toggled
// fires and checkTabelaClick runs.
void LeitorProdutosWindow::untickTableBox() {
    checkTabela->setChecked(false);
}

void LeitorProdutosWindow::setTableBoxTicked(bool ticked) {
    const QSignalBlocker quiet(checkTabela);
    checkTabela->setChecked(ticked);
}

// The elision uses the label's contents width at the time of the call.
void LeitorProdutosWindow::showChosenTable(const std::string& description) {
    const QString text = QString::fromStdString(description);
    tableCaption_->setEnabled(true);
    // The label keeps its designed width: a long description ends in "…", whole in the tip.
    lblTabela->setText(lblTabela->fontMetrics().elidedText(text, Qt::ElideRight,
                                                           lblTabela->contentsRect().width()));
    lblTabela->setToolTip(text);
    lblTabela->setEnabled(true);
}

void LeitorProdutosWindow::showNoTable() {
    tableCaption_->setEnabled(false);
    lblTabela->clear();
    lblTabela->setToolTip({});
    lblTabela->setEnabled(false);
}

// The tray icon is shown in both cases, so there is a way back.
void LeitorProdutosWindow::bMinimizarClick() {
    // Without a notification area a hidden window could never be brought back, so there
    // it is minimised instead.
    if (trayAvailable_())
        hide();
    else
        showMinimized();
    RxTrayIcon1->show();
}

// The activation reason is ignored; a window that is visible is left as it is.
void LeitorProdutosWindow::RxTrayIcon1Click() {
    if (isVisible())
        return;
    show();
    raise();
    activateWindow();
    RxTrayIcon1->hide();
}

// closing_ lets FormClose run only once even if close is reached again; the event is always
// accepted, so closing cannot be refused.
void LeitorProdutosWindow::closeEvent(QCloseEvent* event) {
    if (!closing_) {
        closing_ = true;
        RxTrayIcon1->hide();
        handle(handlers_.FormClose);
    }
    event->accept();
}

} // namespace precivox
