/*
 * Shows a read-only file name with a Browse button, and openPage_ lets the open and save pages
 * share it. Browse asks the flow to run the matching dialog and then reloads the name from the
 * flow's fields. Any click or key press on the name field is swallowed by the event filter, which
 * shows a message instead.
 */
#include "builder/gui/frLoad.h"

#include <QEvent>
#include <QHBoxLayout>

#include "builder/gui/GuiText.h"

namespace zerda::builder::gui {

TfrFileName::TfrFileName(ActionFlow& flow, UserDialogs& dialogs, bool openPage, QWidget* parent)
    : TfrFrame(parent), flow_(flow), dialogs_(dialogs), openPage_(openPage) {
    setObjectName(openPage ? "TfrOpenFile" : "TfrSaveFile");
    caption_ = new QLabel(this);
    name_ = new QLineEdit(this);
    name_->setObjectName("edFileName");
    name_->setReadOnly(true);
    name_->setLayoutDirection(Qt::LeftToRight);
    name_->installEventFilter(this);
    browse_ = new QPushButton(this);
    browse_->setObjectName("btnBrowse");
    auto* row = new QHBoxLayout;
    row->addWidget(caption_);
    row->addWidget(name_, 1);
    row->addWidget(browse_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addStretch();
    connect(browse_, &QPushButton::clicked, this, [this] {
        if (openPage_)
            flow_.BrowseOpen();
        else
            flow_.BrowseSave();
        // Reloading after the dialog shows the name the flow now holds for this page.
        load(flow_);
    });
}

void TfrFileName::setTexts() {
    caption_->setText(text({u"فايل ZKF:", u"ZKF File:"}));
    browse_->setText(openPage_ ? text({u"يافتن فايل", u"Browse"})
                               : text({u"تعيين فايل", u"Browse"}));
}

void TfrFileName::load(const ActionFlow& flow) {
    name_->setText(qs(openPage_ ? flow.fields().openFileName : flow.fields().saveFileName));
}

bool TfrFileName::eventFilter(QObject* watched, QEvent* event) {
    if (watched == name_ &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)) {
        dialogs_.information(browseOnlyMessage(openPage_));
        // Returning true stops the press from reaching the field; other events and other objects
        // go on to the base filter.
        return true;
    }
    return TfrFrame::eventFilter(watched, event);
}

}  // namespace zerda::builder::gui
