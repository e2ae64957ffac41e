// The tool's side of the LZerdaToken C ABI: automation strings owned by RAII, the library's error
// descriptions, and one session (ZK_init .. ZK_finish) with the token the command works on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LZerdaToken.h"

namespace zerda::cli {

// A BSTR allocated by the library's allocator, freed on destruction. A secret one is overwritten
// before it is freed.
class Bstr {
  public:
    Bstr() = default;
    static Bstr utf8(std::string_view text, bool secret = false);
    static Bstr utf16(std::u16string_view text, bool secret = false);
    ~Bstr() { reset(); }
    Bstr(Bstr&& other) noexcept : b_(other.b_), secret_(other.secret_) { other.b_ = nullptr; }
    Bstr& operator=(Bstr&& other) noexcept;
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;

    BSTR get() const { return b_; }
    // For a text out-parameter: the library frees what the variable holds and stores a new string.
    BSTR* out() { return &b_; }
    std::u16string text16() const;
    std::string text8() const;  // UTF-8
    void reset();

  private:
    BSTR b_ = nullptr;
    bool secret_ = false;
};

// The English description of the library's current error number ("\r" shown as " / ").
std::string errorDescription();
// Ends the command when err is not 0: "<what>: error N, <description>", exit status 1 (3 for
// error 1, "Device not found").
void check(uint16_t err, const std::string& what);
[[noreturn]] void failWith(uint16_t err, const std::string& what);

// The 8-digit hexadecimal serial of a dotted one ("10.27.44.61" -> "0A1B2C3D"), through the
// library.
std::string hexSerial(const std::string& dotted);
// A serial as the user gives it, hexadecimal (either case) or dotted, in the form ZK_SelectDevice
// and the key server take: 8 upper-case digits stay hexadecimal, dotted stays dotted. nullopt if
// neither.
std::optional<std::string> normalSerial(std::string_view serial);
// The dotted form of a serial given either way.
std::string dottedSerial(const std::string& serial);

// What ZK_GetDeviceStatus answers, as a word: active, disabled, blocked, crashed, busy, or
// "no reply".
std::string stateName(uint16_t status);
// Whether that status came from the token itself (active, disabled, blocked or crashed).
bool answered(uint16_t status);

// " (...)": where to look when no token is found, naming ZERDA_VIRTUAL_TOKENS when it is set.
std::string noTokenHint();

struct TokenEntry {
    std::string serial;  // 8 hexadecimal digits
    std::string dotted;  // the library's dotted form
    std::string name;
    std::string version;
};

// ZK_init for the life of a command; ZK_finish at its end.
class Session {
  public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The plugged-in tokens, in the library's order.
    std::vector<TokenEntry> tokens() const;
    // Selects the token with the given serial, or the only one plugged in. Ends the command with
    // status 3 when there is none, 2 when several are plugged in and no serial was given.
    TokenEntry select(const std::optional<std::string>& serial);
    // Selects the token with that serial when it is plugged in, else the first token listed: for
    // requests that need some token selected but not a particular one. Status 3 when there is none.
    TokenEntry selectAny(const std::optional<std::string>& preferred);
};

}  // namespace zerda::cli
