// Page 13, and the upper part of the reset dialog: the VID in a field of four groups of three
// digits, corrected on every change, and the current administrator password, masked.
#pragma once

#include <QLabel>
#include <QLineEdit>

#include "builder/gui/Frame.h"

namespace zerda::builder::gui {

class TfrVIDPWD final : public TfrFrame {
    Q_OBJECT
  public:
    explicit TfrVIDPWD(QWidget* parent = nullptr);
    // The texts, an empty VID ("0  .0  .0  .0") and an empty password.
    void setTexts() override;
    void load(const ActionFlow& flow) override;
    void store(PageFields& fields) const override;

    // The VID field as shown ("1  .2  .3  .4  ") and the typed password.
    QString vidField() const { return vid_->displayText(); }
    QString password() const { return password_->text(); }
    void setVidField(const QString& field);

  private:
    void checkVid();

    QLabel* vidCaption_;
    QLabel* passwordCaption_;
    QLineEdit* vid_;
    QLineEdit* password_;
};

}  // namespace zerda::builder::gui
