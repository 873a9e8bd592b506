/*
 * Builds the discount-table selection dialog and runs its handlers. On the first non-spontaneous
 * show it reads the tables into the model and puts the grid on the first row. F5 toggles the
 * current row's mark, F6 unmarks every row, and F3 or OK accepts only when exactly one row is
 * marked. Each key and button handler goes through handle, which drops handlers reached while
 * walkRows steps through rows with the event loop open. refuse shows a message and unwinds the
 * handler with SilentAbort.
 */
#include "TFSelecionarTabela.h"

#include "CaptionFit.h"
#include "ErrorReporting.h"
#include "Errors.h"
#include "KeyPreview.h"
#include "Prompter.h"
#include "Query.h"
#include "WindowPlacement.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>

namespace precivox {

namespace {

const QColor kOddRowColour(186, 211, 254);    // 16700346
const QColor kSelectedCellColour(0, 0, 128);  // navy
const QColor kMarkedRowColour(255, 174, 174); // 11448063, also the legend's
const QColor kFixedColour(0, 64, 128);        // 8404992

constexpr int kDescricaoColumnWidth = 434;
constexpr int kCellInset = 2;

// NoVertScrollDBGrid1DrawColumnCell: every data cell is filled with its look, then its
// text is drawn as the grid would, a small inset from the left.
class DrawColumnCell : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The model row is zero-based while columnCellLook counts records from 1, so row 0 is record 1
    // and gets the odd-row colour.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool marked =
            isMarked(index.data(DiscountTableModel::MarkRole).toString().toStdString());
        const CellLook look = columnCellLook(index.row() + 1, option.state & QStyle::State_Selected,
                                             marked, option.palette);
        painter->save();
        painter->fillRect(option.rect, look.background);
        QFont font = option.font;
        font.setBold(look.bold);
        painter->setFont(font);
        painter->setPen(look.text);
        painter->drawText(option.rect.adjusted(kCellInset, 0, -kCellInset, 0),
                          Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
        painter->restore();
    }
};

// Suspends the grid's redrawing and holds back the dialog's handlers for one walk.
class WalkGuard {
public:
    // Setting walking_ first makes handle and closeEvent turn away whatever processEvents lets
    // through. The destructor undoes both even when visit throws, as refuse does.
    WalkGuard(QWidget& grid, bool& walking) : grid_(grid), walking_(walking) {
        walking_ = true;
        grid_.setUpdatesEnabled(false);
    }
    ~WalkGuard() {
        grid_.setUpdatesEnabled(true);
        walking_ = false;
    }
    WalkGuard(const WalkGuard&) = delete;
    WalkGuard& operator=(const WalkGuard&) = delete;

private:
    QWidget& grid_;
    bool& walking_;
};

QFrame* panel(QWidget* parent, const char* name, int top, int height) {
    auto* frame = placed(new QFrame(parent), name, 0, top, 474, height);
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    return frame;
}

} // namespace

// Later rules override earlier ones. For example, record 3 selected and marked starts light blue,
// becomes navy with white bold text, and then only its background turns to the marked colour, so
// the text stays white and bold.
CellLook columnCellLook(int recordNumber, bool selected, bool marked, const QPalette& palette) {
    CellLook look{recordNumber % 2 == 1 ? kOddRowColour : palette.color(QPalette::Base),
                  palette.color(QPalette::Text), false};
    if (selected)
        look = {kSelectedCellColour, Qt::white, true};
    if (marked)
        look.background = kMarkedRowColour;
    return look;
}

TFSelecionarTabela::TFSelecionarTabela(QWidget* owner, Connection& conexao, Prompter& prompter)
    : QDialog(owner), conexao_(conexao), prompter_(prompter) {
    setObjectName("FSelecionarTabela");
    setWindowTitle("Selecionar Tabela de Desconto");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The height matches the stacked parts: a 49-pixel top panel, a 195-pixel grid and a 60-pixel
    // bottom panel add up to 304.
    setFixedSize(474, 304);
    setFont(desktopSansSerif(8));

    auto* top = panel(this, "Panel1", 0, 49);
    auto* title = placed(new QLabel("Tabela de Desconto", top), "Label3", 10, 12, 300, 25);
    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPixelSize(19);
    title->setFont(titleFont);

    grid_ = placed(new TNoVertScrollDBGrid(this), "NoVertScrollDBGrid1", 0, 49, 474, 195);
    grid_->setModel(&model_);
    grid_->setItemDelegate(new DrawColumnCell(grid_));
    grid_->setFixedColours(kFixedColour, palette().color(QPalette::Base));
    grid_->fitRowsToFont();
    grid_->horizontalHeader()->resizeSection(0, kDescricaoColumnWidth);

    auto* bottom = panel(this, "Panel2", 244, 60);
    auto* legend = placed(new QGroupBox("Legenda", bottom), "GroupBox1", 6, 3, 118, 52);
    auto* shape = placed(new QFrame(legend), "Shape1", 10, 24, 20, 14);
    shape->setFrameStyle(QFrame::Box | QFrame::Plain);
    shape->setAutoFillBackground(true);
    QPalette shapePalette = shape->palette();
    shapePalette.setColor(QPalette::Window, kMarkedRowColour);
    shape->setPalette(shapePalette);
    placed(new QLabel("Item Marcado", legend), "Label1", 36, 24, 78, 14);
    placed(new QLabel("F5 - Marca / Desmarca\nF6 - Nenhum ", bottom), "Label2", 132, 14, 118, 30);

    okButton_ = placed(
        new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "&OK (F3)", bottom),
        "BitBtn1", 256, 16, 102, 28);
    cancelButton_ = placed(new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                                           "&Cancelar (ESC)", bottom),
                           "BitBtn2", 364, 16, 104, 28);
    for (QPushButton* button : {okButton_, cancelButton_}) {
        // Enter means nothing here: only OK's own checks may close the dialog with OK.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(okButton_, &QPushButton::clicked, this,
            [this] { handle([this] { okButtonClick(); }); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { handle([this] { reject(); }); });

    new KeyPreview(*this, [this](const QKeyEvent& key) { return FormKeyDown(key.key()); });
    setTabOrder(grid_, okButton_);
    setTabOrder(okButton_, cancelButton_);
    fitCaptions(*this);
    centreOnScreen(*this);
}

TFSelecionarTabela::~TFSelecionarTabela() = default;

void TFSelecionarTabela::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimising.
    // Those, and any show after shown_ is set, skip the reload.
    if (event->spontaneous() || shown_)
        return;
    shown_ = true;
    grid_->setFocus();
    handle([this] { FormShow(); });
}

void TFSelecionarTabela::closeEvent(QCloseEvent* event) {
    // The close box counts as Cancel, but not in the middle of a walk.
    if (walking_) {
        // Ignoring the event keeps the dialog open, so it cannot reject while walkRows is still
        // iterating over the model's rows.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFSelecionarTabela::FormShow() {
    Query QTabela(conexao_);
    model_.load(readDiscountTables(QTabela));
    // An empty result leaves no current row, so toggleMark later sees an invalid index and does
    // nothing.
    if (model_.rowCount() > 0)
        grid_->setCurrentIndex(model_.index(0, 0));
}

// Each handled key returns true even when handle drops its action during a walk, so the key goes
// no further. Any other key returns false.
bool TFSelecionarTabela::FormKeyDown(int key) {
    switch (key) {
    case Qt::Key_F3:
        handle([this] { okButtonClick(); });
        return true;
    case Qt::Key_F5:
        handle([this] { toggleMark(); });
        return true;
    case Qt::Key_F6:
        handle([this] { unmarkAll(); });
        return true;
    case Qt::Key_Escape:
        handle([this] { reject(); });
        return true;
    default:
        return false;
    }
}

void TFSelecionarTabela::okButtonClick() {
    int marked = 0;
    walkRows([&](int row) {
        if (isMarked(model_.rows()[static_cast<size_t>(row)].Marca))
            ++marked;
    });
    // refuse never returns. With two marks only the first message shows, and accept is reached
    // only when marked is exactly 1.
    if (marked > 1)
        refuse("Defina apenas uma tabela de desconto.");
    if (marked == 0)
        refuse("Defina uma tabela de desconto.");
    accept();
}

void TFSelecionarTabela::toggleMark() {
    // This throws DatabaseError before the grid is consulted when no rows have been loaded yet.
    model_.requireOpen();
    const QModelIndex current = grid_->currentIndex();
    if (!current.isValid())
        return;
    // toggledMark derives the new mark from the current one. setMark then emits dataChanged, so
    // the delegate repaints the row with or without the marked colour.
    model_.setMark(current.row(),
                   toggledMark(model_.rows()[static_cast<size_t>(current.row())].Marca));
}

void TFSelecionarTabela::unmarkAll() {
    walkRows([this](int row) { model_.setMark(row, "N"); });
}

void TFSelecionarTabela::refuse(const char* text) {
    // Focus returns to the grid so the marks can be corrected with F5 and F6. SilentAbort then
    // unwinds out of okButtonClick, so accept never runs.
    prompter_.showMessage("Atenção", text, MessageIcon::information);
    grid_->setFocus();
    throw SilentAbort();
}

void TFSelecionarTabela::walkRows(const std::function<void(int row)>& visit) {
    model_.requireOpen();
    // The walk reads the rows without moving the grid's current row, so nothing needs
    // to be put back. Timer ticks run between the rows; keys and clicks wait for its end.
    WalkGuard guard(*grid_, walking_);
    for (int row = 0; row < model_.rowCount(); ++row) {
        visit(row);
        // Leaving out user input lets timers and other events run between rows, while keys and
        // clicks stay queued until the walk ends.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void TFSelecionarTabela::handle(const std::function<void()>& handler) {
    // A handler reached while walking_ is set is dropped, not deferred.
    if (!walking_)
        runReported(prompter_, handler);
}

} // namespace precivox
