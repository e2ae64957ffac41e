// The help panel under the wizard: a browser showing the help page of the current page in the
// build's language (help.html/<Name>Fa.htm or <Name>En.htm beside the executable), sliding open
// and closed in steps of 10 pixels every 30 ms. A missing page shows a short notice.
#pragma once

#include <QTextBrowser>
#include <QTimer>
#include <QWidget>

namespace zerda::builder::gui {

class THelpPanel final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kStep = 10;
    static constexpr int kOpenHeight = 120;
    static constexpr int kStepMs = 30;

    explicit THelpPanel(QWidget* parent = nullptr);

    // The folder of the help pages; by default help.html beside the executable. The page shown
    // is read again from the new folder.
    void setFolder(const QString& folder);
    const QString& folder() const { return folder_; }
    // The file of a page number's help in the build's language.
    QString pagePath(int page) const;
    void showPage(int page);
    int page() const { return page_; }

    int panelHeight() const { return height_; }
    bool opening() const { return target_ == kOpenHeight; }
    QTimer* slideTimer() const { return timer_; }
    QTextBrowser* browser() const { return browser_; }

  public slots:
    // Opens a closed (or closing) panel, closes an open one.
    void toggle();
    // One step of the slide; the slide timer calls it.
    void step();

  signals:
    // The panel grew (positive) or shrank by this many pixels.
    void resized(int delta);

  private:
    QTextBrowser* browser_;
    QTimer* timer_;
    QString folder_;
    int page_ = -1;
    int height_ = 0;
    int target_ = 0;
};

}  // namespace zerda::builder::gui
