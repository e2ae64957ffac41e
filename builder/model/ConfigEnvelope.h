// The enciphered recipe file (.zkf): the document body, the signature block and a 141-byte trailer
// holding the two file passwords and the file key.
//
// The file key travels inside the file, so the envelope hides a recipe from casual reading but is
// not encryption against anyone who has the file and this tool. The signature text, the mixing text
// and the length mask below are part of the file format: never change them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zerda::builder {

inline constexpr std::string_view kSignatureText =
    "Zerda Token Builder configuration file - version 08.1 - Zerda token programming";
inline constexpr std::string_view kMixingText =
    "Zerda-Builder mixing text; every recipe file key starts from these bytes.";
inline constexpr uint8_t kLengthMask = 0x5C;

inline constexpr size_t kSignatureSize = 79;
inline constexpr size_t kTrailerSize = 141;
inline constexpr size_t kPasswordFieldSize = 20;
static_assert(kSignatureText.size() == kSignatureSize);
static_assert(kMixingText.size() == 73);

// The cipher primitives (positions taken modulo 256).
uint8_t nibbleSwap(uint8_t x);
uint8_t encipherByte(uint8_t x, unsigned i, uint8_t k);
uint8_t decipherByte(uint8_t y, unsigned i, uint8_t k);

// A sealed file from the document body and the two file passwords (code-page bytes, at most 20
// each). The key length and key bytes come from the cryptographic random source.
std::vector<uint8_t> sealEnvelope(std::string_view body, std::string_view supervisorPassword,
                                  std::string_view operatorPassword);

struct OpenedEnvelope {
    std::string body;
    std::string supervisorPassword;  // zero bytes dropped
    std::string operatorPassword;
};

// The body and passwords of a sealed file; nullopt when it is too short, its signature differs or
// its key length is outside 20..100.
std::optional<OpenedEnvelope> openEnvelope(std::string_view file);

}  // namespace zerda::builder
