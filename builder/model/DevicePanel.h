// The device panel: the list of plugged-in tokens (polled), the selection, and what the status
// panel shows for the selected token (credential marks, RSA key length, state, and whether the
// reset dialog must open).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "builder/model/BuilderText.h"

namespace zerda::builder {

inline constexpr size_t kMaxListedTokens = 8;

enum class TokenStateKind { Active, Disabled, Blocked, Crashed, Unknown };

struct CredentialRow {
    TextPair label;
    std::optional<bool> set;  // nullopt: the status could not be read
};

struct TokenStatus {
    std::u16string serial;              // dotted serial of the selected token
    std::u16string version;             // "Ver." + version in the current language
    std::array<CredentialRow, 4> rows;  // administrator, developer, user PIN, user AES key
    int rsaBits = 0;                    // 256, 512, 1024, or 0 for none / unknown
    std::u16string rsaText;             // "RSA Key Length: 512b" / "RSA Key Length: --"
    TokenStateKind state = TokenStateKind::Unknown;
    std::u16string stateText;               // panel 3
    std::u16string hint;                    // the status bar's hint
    std::optional<std::u16string> warning;  // crashed or blocked: a warning box
    bool opensResetDialog = false;          // Disabled: the reset dialog opens
    uint8_t error = 0;                      // the error of a failed status read
};

// The status of the selected token from one status read. A failed read gives state Unknown,
// unknown credential rows and the error number of the failure; it never reads as "not set".
TokenStatus readTokenStatus();

// The cleared panel (no token selected).
TokenStatus clearedStatus();

// The text of the device list for a token count.
std::u16string deviceCountText(int count);

struct ListedToken {
    std::u16string serial;  // dotted, as SelectDevice takes it
    std::u16string item;    // serial + " (V." + version + ")"
};

// The polled device list. poll() walks the registry's list (no token is asked) and lists the
// tokens again only when their serials changed, in number or in kind (the first poll always
// lists); the selection stays on the token that was selected.
class DeviceList {
  public:
    struct PollResult {
        bool changed = false;
        std::optional<std::u16string> error;  // the description of a failed walk
    };
    PollResult poll();

    const std::vector<ListedToken>& tokens() const { return tokens_; }
    std::u16string text() const { return deviceCountText(count_); }
    // Index of the selected token in the list, or -1.
    int selectedItem() const { return selected_; }
    // Selects item i (-1: none). False with the message "Error in selecting device:" + the
    // description when the token cannot be selected; the selection is then cleared.
    bool select(int item, std::u16string* message = nullptr);

  private:
    std::vector<ListedToken> walk(std::optional<std::u16string>& error) const;

    int count_ = -1;
    int selected_ = -1;
    std::vector<ListedToken> tokens_;
};

// What the status panel brings up by itself for the selected token: the reset dialog of a
// Disabled token, the warning of a Crashed or Blocked one. Each comes once per selection, not on
// every refresh, so page changes and programming steps do not bring it back again and again.
class StatusAlerts {
  public:
    enum class Alert { None, ResetDialog, Warning };
    // The alert this status calls for, once for each selected serial.
    Alert due(const TokenStatus& status);
    // The selection changed or was cleared: the next alert comes again.
    void forget() { alerted_.clear(); }

  private:
    std::u16string alerted_;
};

}  // namespace zerda::builder
