// A UserDialogs that answers from a script ("next answer" queues) and records what it was shown.
// whileOpen, when set, runs while a message box or question is open (after it was recorded, before
// a question takes its answer), as the event loop of a real box would.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "builder/model/UserDialogs.h"

namespace zerda::testing {

class ScriptedDialogs final : public builder::UserDialogs {
  public:
    struct Shown {
        std::string kind;  // "error", "warning", "information", "confirm", "input",
                           // "secret", "open", "save"
        std::u16string text;
    };

    void error(const std::u16string& text) override { box("error", text); }
    void warning(const std::u16string& text) override { box("warning", text); }
    void information(const std::u16string& text) override { box("information", text); }
    bool confirm(const std::u16string& text) override {
        box("confirm", text);
        return take(confirms, false);
    }
    std::optional<std::u16string> input(const std::u16string& title,
                                        const std::u16string&) override {
        shown.push_back({"input", title});
        return take(inputs, std::optional<std::u16string>{});
    }
    std::optional<std::u16string> secretInput(const std::u16string& title,
                                              const std::u16string&) override {
        shown.push_back({"secret", title});
        return take(inputs, std::optional<std::u16string>{});
    }
    std::optional<std::string> openFile(const std::u16string& title,
                                        const std::u16string&) override {
        shown.push_back({"open", title});
        return take(files, std::optional<std::string>{});
    }
    std::optional<std::string> saveFile(const std::u16string& title, const std::u16string&,
                                        const std::string&) override {
        shown.push_back({"save", title});
        return take(files, std::optional<std::string>{});
    }

    // The last text shown of a kind ("" when none), and forgetting what was shown.
    std::u16string last(const std::string& kind) const {
        for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
            if (it->kind == kind) return it->text;
        }
        return u"";
    }
    size_t count(const std::string& kind) const {
        size_t n = 0;
        for (const Shown& s : shown) n += s.kind == kind;
        return n;
    }

    std::deque<bool> confirms;
    std::deque<std::optional<std::u16string>> inputs;
    std::deque<std::optional<std::string>> files;
    std::vector<Shown> shown;
    std::function<void()> whileOpen;

  private:
    void box(const char* kind, const std::u16string& text) {
        shown.push_back({kind, text});
        if (whileOpen) whileOpen();
    }

    template <class T, class D>
    static T take(std::deque<T>& q, D fallback) {
        if (q.empty()) return fallback;
        T v = q.front();
        q.pop_front();
        return v;
    }
};

}  // namespace zerda::testing
