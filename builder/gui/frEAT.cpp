/*
 * Edits the sizes and access levels of two partitions and shows the third one, which is derived.
 * The six combo boxes are kept in lists_ in the order size1, reader1, writer1, size2, reader2,
 * writer2, the same order as fields().permissions. store copies their indexes into the fields.
 * showPositions stores them and then shows the boundaries and third-partition size computed by
 * flow_.layout(). Each button stores the lists before it acts, so the flow always sees the current
 * choices.
 */
#include "builder/gui/frEAT.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "builder/gui/GuiText.h"

namespace zerda::builder::gui {
namespace {

void fillLevels(QComboBox* list) {
    // Blocks currentIndexChanged while the list is refilled, so clearing and refilling do not
    // trigger showPositions.
    const QSignalBlocker block(list);
    list->clear();
    for (const TextPair& level : kLevelNames) list->addItem(text(level));
    list->setCurrentIndex(kLevelDeveloperOrAdmin);
}

}  // namespace

TfrDataPerm::TfrDataPerm(ActionFlow& flow, QWidget* parent) : TfrFrame(parent), flow_(flow) {
    setObjectName("TfrDataPerm");
    auto* grid = new QGridLayout;
    const char* names[] = {"cbSize1", "cbReader1", "cbWriter1",
                           "cbSize2", "cbReader2", "cbWriter2"};
    for (int c = 0; c < 3; ++c) {
        columnCaptions_[static_cast<size_t>(c)] = new QLabel(this);
        grid->addWidget(columnCaptions_[static_cast<size_t>(c)], 0, c + 1);
    }
    for (int r = 0; r < 3; ++r) {
        rowCaptions_[static_cast<size_t>(r)] = new QLabel(this);
        grid->addWidget(rowCaptions_[static_cast<size_t>(r)], r + 1, 0);
    }
    for (int i = 0; i < 6; ++i) {
        auto* list = new QComboBox(this);
        list->setObjectName(names[i]);
        // Example: i = 4 goes to row 2, column 2, the reader of partition 2; row 0 holds the
        // column captions.
        grid->addWidget(list, i / 3 + 1, i % 3 + 1);
        lists_[static_cast<size_t>(i)] = list;
    }
    size3_ = new QLineEdit(this);
    size3_->setObjectName("edSize3");
    // The third row is display only: its size is computed, and its levels are not part of
    // permissions.
    size3_->setEnabled(false);
    reader3_ = new QComboBox(this);
    reader3_->setObjectName("cbReader3");
    reader3_->setEnabled(false);
    writer3_ = new QComboBox(this);
    writer3_->setObjectName("cbWriter3");
    writer3_->setEnabled(false);
    grid->addWidget(size3_, 3, 1);
    grid->addWidget(reader3_, 3, 2);
    grid->addWidget(writer3_, 3, 3);
    // The boundaries stand beside the rows: the start, then the end of each partition.
    for (int k = 0; k < 4; ++k) {
        auto* label = new QLabel(this);
        label->setObjectName(QString("lblPos%1").arg(k));
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumWidth(24);
        grid->addWidget(label, k, 4, Qt::AlignBottom);
        positions_[static_cast<size_t>(k)] = label;
    }
    chart_ = new QPushButton(this);
    chart_->setObjectName("btnShowChart");
    toToken_ = new QPushButton(this);
    toToken_->setObjectName("btnSetConfig");
    fromToken_ = new QPushButton(this);
    fromToken_->setObjectName("btnLoadConfig");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chart_);
    buttons->addWidget(toToken_);
    buttons->addWidget(fromToken_);
    buttons->addStretch();
    // The empty column 5 takes the extra width, so the grid stays at the left.
    grid->setColumnStretch(5, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addStretch();

    // Only the two size lists (indexes 0 and 3) change the boundaries, so only they update the
    // positions.
    for (int i : {0, 3}) {
        connect(lists_[static_cast<size_t>(i)], &QComboBox::currentIndexChanged, this,
                [this] { showPositions(); });
    }
    connect(chart_, &QPushButton::clicked, this, [this] {
        store(flow_.fields());
        emit chartRequested();
    });
    connect(toToken_, &QPushButton::clicked, this, [this] {
        store(flow_.fields());
        flow_.PermissionsToToken();
        emit tokenChanged();
    });
    // The fields are stored before reading from the token, and load then shows what the read put
    // into them.
    connect(fromToken_, &QPushButton::clicked, this, [this] {
        store(flow_.fields());
        flow_.PermissionsFromToken();
        load(flow_);
    });
}

void TfrDataPerm::setTexts() {
    for (int i = 0; i < 6; ++i) {
        QComboBox* list = lists_[static_cast<size_t>(i)];
        // Size lists are indexes 0 and 3. Each refill resets the list to its default choice (16
        // for sizes), so the earlier selections come back only through load.
        if (i % 3 == 0) {
            const QSignalBlocker block(list);
            list->clear();
            list->addItems({"8", "16", "32 (END)"});
            list->setCurrentIndex(1);
        } else {
            fillLevels(list);
        }
    }
    fillLevels(reader3_);
    fillLevels(writer3_);
    const TextPair columns[] = {
        {u"اندازه", u"Size"}, {u"خواننده", u"Reader"}, {u"نويسنده", u"Writer"}};
    const TextPair rows[] = {{u"قسمت 1:", u"Partition 1 :"},
                             {u"قسمت 2:", u"Partition 2 :"},
                             {u"قسمت 3:", u"Partition 3 :"}};
    for (size_t k = 0; k < 3; ++k) {
        columnCaptions_[k]->setText(text(columns[k]));
        rowCaptions_[k]->setText(text(rows[k]));
    }
    chart_->setText(text({u"نمايش چارت تنظيمات", u"Show config chart"}));
    toToken_->setText(text({u"اعمال تنظيمات در شناسه", u"Set config to Token"}));
    fromToken_->setText(text({u"خواندن تنظيمات از شناسه", u"Load Token config"}));
}

void TfrDataPerm::load(const ActionFlow& flow) {
    for (size_t i = 0; i < lists_.size(); ++i) {
        // The signals are blocked because showPositions stores every list. Firing it in the middle
        // of this loop would overwrite fields not yet loaded with the old selections.
        const QSignalBlocker block(lists_[i]);
        lists_[i]->setCurrentIndex(flow.fields().permissions[i]);
    }
    toToken_->setVisible(flow.manual());
    fromToken_->setVisible(flow.manual());
    showPositions();
}

void TfrDataPerm::store(PageFields& fields) const {
    // The combo index itself is the stored value, so the list order in setTexts must match the
    // model's meaning of each number.
    for (size_t i = 0; i < lists_.size(); ++i) fields.permissions[i] = lists_[i]->currentIndex();
}

void TfrDataPerm::showPositions() {
    store(flow_.fields());
    const PartitionLayout layout = flow_.layout();
    for (size_t k = 0; k < positions_.size(); ++k) {
        const auto& p = layout.positions[k];
        // A boundary the layout leaves empty is shown as "--".
        positions_[k]->setText(p ? QString::number(*p) : QString("--"));
    }
    size3_->setText(QString::number(layout.partition3Size));
}

}  // namespace zerda::builder::gui
