// Page 10: the default content of the token's 32-byte data section in four views (hexadecimal,
// decimal and character grids of 4 rows of 8, and a string), with fill, clear, load and save of a
// data file and, in the manual mode, read from and write to the selected token. Every edit goes to
// the model's DataEditor at once; the views only show its bytes.
#pragma once

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <array>

#include "builder/gui/Frame.h"

namespace zerda::builder::gui {

class TfrData final : public TfrFrame {
    Q_OBJECT
  public:
    TfrData(ActionFlow& flow, QWidget* parent = nullptr);
    void setTexts() override;
    void load(const ActionFlow& flow) override;
    // Shows the editor's bytes in the current view.
    void refresh();

  private:
    QTableWidget* makeGrid(const char* name, DataView view);
    void cellEdited(QTableWidgetItem* item);
    void stringEdited();
    DataView currentView() const;
    void act(void (ActionFlow::*action)(), bool token);

    ActionFlow& flow_;
    QTabWidget* tabs_;
    std::array<QTableWidget*, 3> grids_{};
    QPlainTextEdit* string_;
    QCheckBox* tracking_;
    std::array<QPushButton*, 6> buttons_{};  // fill, save, clear, open, write, read
    bool refreshing_ = false;
};

}  // namespace zerda::builder::gui
