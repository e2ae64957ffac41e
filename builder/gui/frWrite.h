// Page 12: programs the selected token from the opened recipe file with one press of Write Device,
// showing the serial being written, each step's text, the level line and a progress bar. The main
// window runs the sequence; this frame shows it.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "builder/gui/Frame.h"

namespace zerda::builder::gui {

class TfrWriteDevice final : public TfrFrame {
    Q_OBJECT
  public:
    explicit TfrWriteDevice(QWidget* parent = nullptr);
    void setTexts() override;
    // Page shown: the level total N of the recipe, nothing written yet.
    void prepare(int total);

    void begin(const QString& serial);
    void step(const ProgressLine& line);
    void setRunning(bool running) { write_->setEnabled(!running); }

  signals:
    void writeRequested();

  private:
    QLabel* status_;
    QLabel* level_;
    QProgressBar* bar_;
    QLabel* serialTitle_;
    QLabel* serial_;
    QPushButton* write_;
    QCheckBox* autorun_;
};

}  // namespace zerda::builder::gui
