// What every wizard frame offers the main window: its texts in the build's language, and the
// exchange with the fields of the wizard's model (load when the page is shown, store before Next,
// Back or one of the page's buttons hands over to the model).
#pragma once

#include <QAbstractButton>
#include <QButtonGroup>
#include <QWidget>

#include "builder/model/ActionFlow.h"

namespace zerda::builder::gui {

class TfrFrame : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;
    virtual void setTexts() = 0;
    virtual void load(const ActionFlow& /*flow*/) {}
    virtual void store(PageFields& /*fields*/) const {}

  signals:
    // A page button changed the selected token: the status panel reads it again.
    void tokenChanged();
};

// Radio buttons of one choice; -1 is "nothing chosen".
class ChoiceGroup : public QButtonGroup {
  public:
    using QButtonGroup::QButtonGroup;
    int choice() const { return checkedId(); }
    void setChoice(int id) {
        if (QAbstractButton* b = button(id)) {
            b->setChecked(true);
            return;
        }
        setExclusive(false);
        for (QAbstractButton* b : buttons()) b->setChecked(false);
        setExclusive(true);
    }
};

}  // namespace zerda::builder::gui
