// Page 11: the name of the recipe file to save, chosen with Browse (see TfrFileName).
#pragma once

#include "builder/gui/frLoad.h"

namespace zerda::builder::gui {

class TfrSaveFile final : public TfrFileName {
    Q_OBJECT
  public:
    TfrSaveFile(ActionFlow& flow, UserDialogs& dialogs, QWidget* parent = nullptr)
        : TfrFileName(flow, dialogs, false, parent) {}
};

}  // namespace zerda::builder::gui
