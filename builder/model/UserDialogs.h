// What the wizard asks of its user: message boxes, confirmations, an input box and file choices.
// The GUI implements it with its dialogs; tests answer it from a script.
#pragma once

#include <optional>
#include <string>

namespace zerda::builder {

class UserDialogs {
  public:
    virtual ~UserDialogs() = default;
    virtual void error(const std::u16string& text) = 0;
    virtual void warning(const std::u16string& text) = 0;
    virtual void information(const std::u16string& text) = 0;
    // A Yes/No question: true for Yes.
    virtual bool confirm(const std::u16string& text) = 0;
    // An input box: the answer, or nullopt when it was cancelled.
    virtual std::optional<std::u16string> input(const std::u16string& title,
                                                const std::u16string& prompt) = 0;
    // An input box for a secret (a PIN): what is typed is masked; nullopt when cancelled.
    virtual std::optional<std::u16string> secretInput(const std::u16string& title,
                                                      const std::u16string& prompt) = 0;
    // File dialogs (filter as "Name (*.ext)|*.ext|..."): the chosen path, or nullopt.
    virtual std::optional<std::string> openFile(const std::u16string& title,
                                                const std::u16string& filter) = 0;
    virtual std::optional<std::string> saveFile(const std::u16string& title,
                                                const std::u16string& filter,
                                                const std::string& proposed) = 0;
};

}  // namespace zerda::builder
