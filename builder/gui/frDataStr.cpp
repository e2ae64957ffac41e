/*
 * Edits the data bytes held by flow_.editor() in three grid tabs and one string tab. A cell typed
 * in a grid passes its view's CellDelegate editor, then itemChanged runs cellEdited. That sends
 * the text to the editor's Edit method and writes back what the editor makes of it. refresh only
 * reads the editor into the tab being shown, and switching tabs refreshes again. refreshing_ is
 * set whenever the page writes text itself, so cellEdited and stringEdited skip those changes. The
 * six buttons run ActionFlow actions through act, which refreshes afterwards.
 */
#include "builder/gui/frDataStr.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QValidator>

#include "builder/gui/GuiText.h"

namespace zerda::builder::gui {
namespace {

// Longest text kept in the string tab; longer input is cut to this many characters.
constexpr int kMaxStringLength = 400;
constexpr int kMaxCellLength = 8;

// A cell's text: at most kMaxCellLength characters, each a key the grid accepts. Backspace and
// Enter, accepted as keys, are no characters of the text.
class CellValidator final : public QValidator {
  public:
    CellValidator(bool (*accepts)(char16_t), QObject* parent)
        : QValidator(parent), accepts_(accepts) {}

    // Only Invalid or Acceptable is returned, so an empty cell is acceptable. Example: in the
    // hexadecimal grid "1G" is Invalid because acceptsHexKey refuses 'G', and the keystroke is
    // rejected.
    State validate(QString& input, int&) const override {
        if (input.size() > kMaxCellLength) return Invalid;
        for (const QChar c : input) {
            const char16_t k = c.unicode();
            if (k == 8 || k == 13 || !accepts_(k)) return Invalid;
        }
        return Acceptable;
    }

  private:
    bool (*accepts_)(char16_t);
};

// The cell editor of a view: only the keys the view accepts; Enter goes on to the next cell and
// Backspace in an empty cell back to the previous one.
class CellDelegate final : public QStyledItemDelegate {
  public:
    CellDelegate(DataView view, QObject* parent) : QStyledItemDelegate(parent), view_(view) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        // A new editor is made each time a cell is opened; the validator is parented to it and
        // goes with it.
        auto* editor = new QLineEdit(parent);
        editor->setObjectName("cellEditor");
        editor->setAlignment(Qt::AlignCenter);
        if (view_ == DataView::Hexadecimal) {
            editor->setValidator(new CellValidator(&DataEditor::acceptsHexKey, editor));
            // Hexadecimal digits are forced to upper case as typed. The cursor is restored because
            // setText moves it to the end. textEdited is not emitted for setText, so this does not
            // call itself again.
            connect(editor, &QLineEdit::textEdited, editor, [editor](const QString& t) {
                const int at = editor->cursorPosition();
                editor->setText(t.toUpper());
                editor->setCursorPosition(at);
            });
        } else if (view_ == DataView::Decimal) {
            editor->setValidator(new CellValidator(&DataEditor::acceptsDecimalKey, editor));
        } else {
            // The character view has no validator; it only limits the cell to one character.
            editor->setMaxLength(1);
        }
        return editor;
    }

  protected:
    // Installed by the delegate on each editor it creates, so these keys are seen before the line
    // edit handles them.
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* editor = qobject_cast<QLineEdit*>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Commits first so the typed value reaches cellEdited before the editor moves on
                // to the next cell. Returning true keeps the default Enter handling, which would
                // close without moving, from running as well.
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
                return true;
            }
            if (key == Qt::Key_Backspace && editor->text().isEmpty()) {
                // Goes back without committing, since the empty cell has nothing to store.
                emit closeEditor(editor, QAbstractItemDelegate::EditPreviousItem);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

  private:
    DataView view_;
};

// Index i is the view of grids_[i] and of tab i; tab 3, the string tab, has no entry here.
constexpr DataView kGridViews[] = {DataView::Hexadecimal, DataView::Decimal, DataView::Character};

}  // namespace

TfrData::TfrData(ActionFlow& flow, QWidget* parent) : TfrFrame(parent), flow_(flow) {
    setObjectName("TfrData");
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("tabViews");
    const char* gridNames[] = {"gridHex", "gridDec", "gridChar"};
    for (size_t i = 0; i < grids_.size(); ++i) {
        grids_[i] = makeGrid(gridNames[i], kGridViews[i]);
        tabs_->addTab(grids_[i], QString());
    }
    string_ = new QPlainTextEdit(this);
    string_->setObjectName("edString");
    tabs_->addTab(string_, QString());
    tracking_ = new QCheckBox(this);
    tracking_->setObjectName("chkMouseTracking");

    const char* names[] = {"btnDataFill", "btnDataSave",  "btnDataClear",
                           "btnDataOpen", "btnDataWrite", "btnDataRead"};
    // Same order as names and buttons_, so buttons_[4] is write and buttons_[5] is read.
    const QStyle::StandardPixmap icons[] = {QStyle::SP_FileDialogContentsView,
                                            QStyle::SP_DialogSaveButton,
                                            QStyle::SP_DialogResetButton,
                                            QStyle::SP_DialogOpenButton,
                                            QStyle::SP_ArrowDown,
                                            QStyle::SP_ArrowUp};
    auto* column = new QVBoxLayout;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i] = new QPushButton(style()->standardIcon(icons[i]), QString(), this);
        buttons_[i]->setObjectName(names[i]);
        column->addWidget(buttons_[i]);
    }
    column->addStretch();
    auto* views = new QVBoxLayout;
    views->addWidget(tabs_, 1);
    views->addWidget(tracking_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(views, 1);
    layout->addLayout(column);

    // Switching tabs reloads the newly shown view from the editor, because hidden tabs are not
    // kept up to date.
    connect(tabs_, &QTabWidget::currentChanged, this, &TfrData::refresh);
    connect(string_, &QPlainTextEdit::textChanged, this, &TfrData::stringEdited);
    connect(buttons_[0], &QPushButton::clicked, this,
            [this] { act(&ActionFlow::DataFill, false); });
    connect(buttons_[1], &QPushButton::clicked, this,
            [this] { act(&ActionFlow::DataSave, false); });
    connect(buttons_[2], &QPushButton::clicked, this,
            [this] { act(&ActionFlow::DataClear, false); });
    connect(buttons_[3], &QPushButton::clicked, this,
            [this] { act(&ActionFlow::DataOpen, false); });
    connect(buttons_[4], &QPushButton::clicked, this,
            [this] { act(&ActionFlow::DataToToken, true); });
    connect(buttons_[5], &QPushButton::clicked, this,
            [this] { act(&ActionFlow::DataFromToken, true); });
}

QTableWidget* TfrData::makeGrid(const char* name, DataView view) {
    auto* grid = new QTableWidget(DataEditor::kRows, DataEditor::kColumns, this);
    grid->setObjectName(name);
    grid->setItemDelegate(new CellDelegate(view, grid));
    // AnyKeyPressed lets typing on a selected cell open its editor at once.
    grid->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                          QAbstractItemView::EditKeyPressed);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Needed for the entered signal below, which otherwise fires only while a button is held.
    grid->setMouseTracking(true);
    QStringList columns, rows;
    // Header labels come from DataEditor::header with 1-based numbers.
    for (int c = 1; c <= DataEditor::kColumns; ++c) columns << qs(DataEditor::header(c));
    for (int r = 1; r <= DataEditor::kRows; ++r) rows << qs(DataEditor::header(r));
    grid->setHorizontalHeaderLabels(columns);
    grid->setVerticalHeaderLabels(rows);
    // Cells of two digits: the grid keeps its size and never scrolls.
    grid->horizontalHeader()->setMinimumSectionSize(30);
    grid->horizontalHeader()->setDefaultSectionSize(40);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(26);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every cell gets an item up front, so item(r, c) in refresh is never null.
    for (int r = 0; r < DataEditor::kRows; ++r) {
        for (int c = 0; c < DataEditor::kColumns; ++c) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            grid->setItem(r, c, item);
        }
    }
    // itemChanged also fires when refresh or cellEdited set texts; refreshing_ filters those out.
    connect(grid, &QTableWidget::itemChanged, this, &TfrData::cellEdited);
    connect(grid, &QTableWidget::entered, this, [this, grid](const QModelIndex& index) {
        // When tracking is on, hovering over a cell makes it current and focused, so typing goes
        // to the cell under the mouse.
        if (!tracking_->isChecked()) return;
        grid->setFocus();
        grid->setCurrentIndex(index);
    });
    return grid;
}

void TfrData::setTexts() {
    const auto captions = dataViewCaptions();
    // Four tab captions: the three grids, then the string.
    for (int i = 0; i < 4; ++i) tabs_->setTabText(i, qs(captions[static_cast<size_t>(i)]));
    tracking_->setText(text({u"دنباله روي از ماوس", u"Mouse Tracking"}));
    const auto hints = dataButtonHints();
    for (size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setToolTip(qs(hints[i]));
        // Each hint serves as both the tooltip and the button's label.
        buttons_[i]->setText(qs(hints[i]));
    }
}

void TfrData::load(const ActionFlow& flow) {
    // Writing to and reading from the token is offered only in the manual mode.
    buttons_[4]->setVisible(flow.manual());
    buttons_[5]->setVisible(flow.manual());
    refresh();
}

DataView TfrData::currentView() const {
    const int tab = tabs_->currentIndex();
    // Tabs 0 to 2 are the grids; the string tab and an index of -1 both give String.
    return tab >= 0 && tab < 3 ? kGridViews[tab] : DataView::String;
}

void TfrData::refresh() {
    // The grids take the size of their cells and headers in the font they are shown with.
    for (QTableWidget* grid : grids_) {
        // Example: a vertical header 30 wide and a frame width of 1 give a width of 30 +
        // kColumns·40 + 2. The height is computed the same way with rows of 26.
        const int frame = 2 * grid->frameWidth();
        grid->setFixedSize(
            grid->verticalHeader()->sizeHint().width() +
                DataEditor::kColumns * grid->horizontalHeader()->defaultSectionSize() + frame,
            grid->horizontalHeader()->sizeHint().height() +
                DataEditor::kRows * grid->verticalHeader()->defaultSectionSize() + frame);
    }
    refreshing_ = true;
    const DataEditor& editor = flow_.editor();
    const DataView view = currentView();
    if (view == DataView::String) {
        string_->setPlainText(qs(editor.stringText()));
    } else {
        // The tab index doubles as the grids_ index here because view is not String.
        QTableWidget* grid = grids_[static_cast<size_t>(tabs_->currentIndex())];
        for (int r = 1; r <= DataEditor::kRows; ++r) {
            for (int c = 1; c <= DataEditor::kColumns; ++c) {
                // byteIndex takes 1-based row and column, while the items are 0-based.
                const int index = DataEditor::byteIndex(r, c);
                grid->item(r - 1, c - 1)
                    ->setText(qs(editor.cellText(view, static_cast<size_t>(index))));
            }
        }
    }
    refreshing_ = false;
}

void TfrData::cellEdited(QTableWidgetItem* item) {
    if (refreshing_) return;
    const int index = DataEditor::byteIndex(item->row() + 1, item->column() + 1);
    // A negative index is no byte of the data, so the edit is ignored.
    if (index < 0) return;
    const auto at = static_cast<size_t>(index);
    const std::u16string typed = u16(item->text());
    QString shown;
    // Character is the fallback when the item's table matches none of the grids.
    DataView view = DataView::Character;
    for (size_t i = 0; i < grids_.size(); ++i) {
        if (grids_[i] == item->tableWidget()) view = kGridViews[i];
    }
    switch (view) {
        case DataView::Hexadecimal:
            // EditHex and EditDecimal return the text to show; the character path reads it back
            // from cellText instead.
            shown = qs(flow_.editor().EditHex(at, typed));
            break;
        case DataView::Decimal:
            shown = qs(flow_.editor().EditDecimal(at, typed));
            break;
        default:
            flow_.editor().EditCharacter(at, typed);
            shown = qs(flow_.editor().cellText(DataView::Character, at));
            break;
    }
    // Writing the normalized text fires itemChanged again; the flag keeps that from re-entering.
    refreshing_ = true;
    item->setText(shown);
    refreshing_ = false;
}

void TfrData::stringEdited() {
    if (refreshing_) return;
    QString typed = string_->toPlainText();
    // Example: pasting 450 characters keeps the first 400. setPlainText puts the cursor at the
    // start, so it is moved back to the end.
    if (typed.size() > kMaxStringLength) {
        typed.truncate(kMaxStringLength);
        refreshing_ = true;
        string_->setPlainText(typed);
        string_->moveCursor(QTextCursor::End);
        refreshing_ = false;
    }
    flow_.editor().EditString(u16(typed));
}

void TfrData::act(void (ActionFlow::*action)(), bool token) {
    (flow_.*action)();
    refresh();
    if (token) emit tokenChanged();
}

}  // namespace zerda::builder::gui
