// The model's user-interaction interface with Qt dialogs: message boxes, Yes/No questions, input
// boxes (masked for secrets) and file dialogs, all in the build's language and reading direction.
// CountingDialogs wraps any implementation and tells whether one of its dialogs is open, so the
// device poll can wait instead of stacking another box on top.
#pragma once

#include <QPointer>
#include <QWidget>

#include "builder/model/UserDialogs.h"

namespace zerda::builder::gui {

class QtDialogs final : public UserDialogs {
  public:
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    void error(const std::u16string& text) override;
    void warning(const std::u16string& text) override;
    void information(const std::u16string& text) override;
    bool confirm(const std::u16string& text) override;
    std::optional<std::u16string> input(const std::u16string& title,
                                        const std::u16string& prompt) override;
    std::optional<std::u16string> secretInput(const std::u16string& title,
                                              const std::u16string& prompt) override;
    std::optional<std::string> openFile(const std::u16string& title,
                                        const std::u16string& filter) override;
    std::optional<std::string> saveFile(const std::u16string& title, const std::u16string& filter,
                                        const std::string& proposed) override;

  private:
    std::optional<std::u16string> ask(const std::u16string& title, const std::u16string& prompt,
                                      bool secret);
    QPointer<QWidget> parent_;
};

// "Name (*.ext)|*.ext|All Files|*.*" as a Qt file dialog filter; extensions match either case.
QString qtFileFilter(std::u16string_view filter);

class CountingDialogs final : public UserDialogs {
  public:
    explicit CountingDialogs(UserDialogs& inner) : inner_(inner) {}
    // Whether one of the dialogs is open now.
    bool open() const { return depth_ > 0; }

    void error(const std::u16string& t) override {
        Hold h(*this);
        inner_.error(t);
    }
    void warning(const std::u16string& t) override {
        Hold h(*this);
        inner_.warning(t);
    }
    void information(const std::u16string& t) override {
        Hold h(*this);
        inner_.information(t);
    }
    bool confirm(const std::u16string& t) override {
        Hold h(*this);
        return inner_.confirm(t);
    }
    std::optional<std::u16string> input(const std::u16string& title,
                                        const std::u16string& prompt) override {
        Hold h(*this);
        return inner_.input(title, prompt);
    }
    std::optional<std::u16string> secretInput(const std::u16string& title,
                                              const std::u16string& prompt) override {
        Hold h(*this);
        return inner_.secretInput(title, prompt);
    }
    std::optional<std::string> openFile(const std::u16string& title,
                                        const std::u16string& filter) override {
        Hold h(*this);
        return inner_.openFile(title, filter);
    }
    std::optional<std::string> saveFile(const std::u16string& title, const std::u16string& filter,
                                        const std::string& proposed) override {
        Hold h(*this);
        return inner_.saveFile(title, filter, proposed);
    }

    // Marks a dialog of the window's own (the reset dialog) as open for its lifetime.
    class Hold {
      public:
        explicit Hold(CountingDialogs& d) : d_(d) { ++d_.depth_; }
        ~Hold() { --d_.depth_; }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

      private:
        CountingDialogs& d_;
    };

  private:
    UserDialogs& inner_;
    int depth_ = 0;
};

}  // namespace zerda::builder::gui
