// The end user's credentials and the token's symmetric cipher: changing the PIN, replacing the user
// AES key, and passing a 16-byte block through the token's cipher one or more times.
//
// Every command runs the token command frame with the identity check of the selected token and
// leaves its outcome in the process-wide error number: 0, or 8 (lock busy), 2 (parameters),
// 1 (the selected entry now holds another token), 3 (no reply read), 16 (failure raised on the
// way), or the token's status byte (12 wrong PIN or password, 11 access denied, 13 disabled, ...).
// All values are dotted texts: 4 values for sVID, 16 for the others; bytes the text gives no value
// for are 0, malformed items and values above 255 are 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zerda::tokenunit {

// Replaces the end user's PIN sOUPWD with sUPWD (the VID field of the request is zero).
void SetUserPWD(std::u16string_view sOUPWD, std::u16string_view sUPWD);

// Replaces the user AES key with sNKEY, authorised by the current PIN sUPWD.
void SetUserKEY(std::u16string_view sUPWD, std::u16string_view sNKEY);

// Enciphers the block sPData n times in the token (n = low 8 bits of Repetition), each pass on the
// previous pass's output, with the access level sVID/sPWD. Result: dotted text of 16 values; with
// n = 0 nothing is sent and the result is the parsed input. nullopt (result not assigned) when a
// pass failed.
std::optional<std::u16string> GetEncryption(std::u16string_view sVID, std::u16string_view sPWD,
                                            std::u16string_view sPData, uint16_t Repetition);

// The same with the token's decipher, on the block sCData.
std::optional<std::u16string> GetDecryption(std::u16string_view sVID, std::u16string_view sPWD,
                                            std::u16string_view sCData, uint16_t Repetition);

}  // namespace zerda::tokenunit
