// The right-hand panel of the main window: the list of plugged-in tokens and what the selected
// token holds (a check or a cross per credential, the RSA key length). It only shows what the
// model's DeviceList and TokenStatus say; the main window polls and selects.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <array>

#include "builder/model/DevicePanel.h"

namespace zerda::builder::gui {

class TDevicePanel final : public QWidget {
    Q_OBJECT
  public:
    explicit TDevicePanel(QWidget* parent = nullptr);
    void setTexts();

    QComboBox* list() const { return list_; }
    // The tokens of the list, its count text and its selection.
    void showList(const DeviceList& devices);
    void showStatus(const TokenStatus& status);

  private:
    QLabel* caption_;
    QComboBox* list_;
    QLabel* heading_;
    std::array<QLabel*, 5> marks_{};  // administrator, developer, PIN, user key, RSA
    std::array<QLabel*, 5> rows_{};
    QLabel* rsaLength_;
};

}  // namespace zerda::builder::gui
