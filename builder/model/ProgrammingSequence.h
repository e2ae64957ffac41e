// The programming sequence: a whole recipe written to the selected token as a step machine, one
// command group per step, each step leaving a status text in both languages. The wizard's write
// page and the command line drive it the same way (programToken).
//
// Order: administrator password, developer password, [PIN reset | PIN reset and PIN set],
// [random user AES key], partition table, default data, then RSA generation and the key pair
// written under one hold of the token lock, or the RSA keys removed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "builder/model/BuilderText.h"
#include "builder/model/TokenDetail.h"

namespace zerda::builder {

class ProgrammingSequence {
  public:
    static constexpr int kFinished = 14;

    // The recipe is copied: the sequence changes its own CPWD (after step 2 it is the new APWD)
    // and follows the PIN the token holds (empty after a reset, UPWD after a set).
    explicit ProgrammingSequence(const TokenConfig& recipe);
    ProgrammingSequence(const ProgrammingSequence&) = delete;  // message() refers to members
    ProgrammingSequence& operator=(const ProgrammingSequence&) = delete;

    // Step 1 next; returns the number of steps this recipe runs (the level total N).
    int Start();
    // Runs the current step; true while the sequence goes on, false once it finished or failed.
    bool RunStep();

    int step() const { return step_; }
    int total() const { return total_; }
    bool failed() const { return failed_; }
    // The texts the last step left: the next action, the end, or the failure (English begins with
    // "Error").
    const TextPair& message() const { return message_; }
    std::u16string messageText() const { return choose(message_); }
    // The error number of a failed step (0 otherwise).
    uint8_t errorNumber() const { return error_; }
    // Steps run so far, in order.
    const std::vector<int>& trace() const { return trace_; }

  private:
    void go(int next, const TextPair& text);
    void fail(const TextPair& text, bool describe = true);
    void afterDeveloper();
    void afterPin();
    void stepCheck();
    void stepAdmin();
    void stepDeveloper();
    void stepUserKey();
    void stepResetPin();
    void stepGenerateRsa();
    void stepWriteRsa();
    void stepPartitions();
    void stepData();
    void stepSetPin();
    void stepRemoveRsa();

    TokenConfig c_;
    std::u16string pin_;
    std::array<std::string, 3> rsaParts_;
    int step_ = 1;
    int total_ = 0;
    bool failed_ = false;
    uint8_t error_ = 0;
    std::u16string failureFa_, failureEn_;
    TextPair message_{};
    std::vector<int> trace_;
};

// One line of progress: after each step, the level reached, the total and the step's text.
struct ProgressLine {
    int level = 0;
    int total = 0;
    std::u16string text;
};

struct ProgramResult {
    bool ok = false;
    uint8_t error = 0;       // error number of the failed step
    std::u16string message;  // the last text, in the current language
    std::vector<int> trace;  // the steps run
};

// A fresh end-user AES key: 16 random bytes, each 0-254, as dotted text.
std::u16string randomUserKey();

// Runs the whole sequence on the selected token, calling progress after every step.
ProgramResult programToken(const TokenConfig& recipe,
                           const std::function<void(const ProgressLine&)>& progress = {});

}  // namespace zerda::builder
