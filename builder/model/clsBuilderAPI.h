// The administrator commands of the programming tool: passwords of the administrator and the
// developer, the partition table, reset, enable and PIN reset, the RSA key pair, and the status
// flags. This is the builder's one place that builds packets; it runs the same command frame as
// the library's commands.
//
// Every operation tests the selection first (error 132 when no token is selected, nothing sent),
// then runs one command frame: 8 busy, 2 parameters out of range (nothing sent), 1 another token
// at the selected index, 3 no reply, 16 a failure on the way, or the token's status byte (12
// wrong VID or password, 13 disabled, ...). All of them check the selected token's identity.
// Credentials are dotted texts: 4 values for a VID, 16 for a password.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "builder/model/TokenDetail.h"
#include "wire/PacketProtocol.h"

namespace zerda::builder {

// Bits of the token's status word.
namespace flag = wire::status;

// Sets the administrator's (level 1) or the developer's (level 2) password to sNewPWD,
// authorised by the administrator's VID and password. Another level: error 2, nothing sent.
void SetLevelPassword(std::u16string_view sVID, std::u16string_view sAdminPWD,
                      std::u16string_view sNewPWD, int level);
// VID, CPWD -> APWD and VID, CPWD -> DPWD of a recipe.
void SetAdminPassword(const TokenConfig& config);
void SetDeveloperPassword(const TokenConfig& config);

// Back to the empty state (ResetDevice), out of the Disabled state (EnableDevice), and the end
// user's PIN cleared to 16 zero bytes (SetUserPWD sent with the administrator's credentials).
void ResetToken(std::u16string_view sVID, std::u16string_view sPWD);
void EnableToken(std::u16string_view sVID, std::u16string_view sPWD);
void ResetUserPIN(std::u16string_view sVID, std::u16string_view sPWD);

// Writes the five partition records (size code 0, 3, 4 or 5; levels 0-3; anything else: error 2,
// nothing sent) as writer x 64 + reader x 16 + size code.
void WritePartitionTable(std::u16string_view sVID, std::u16string_view sPWD,
                         const std::array<PartitionRecord, 5>& partitions);
void WritePartitionTable(const TokenConfig& config);
// Partitions 1 and 2 as the token holds them; nullopt with the error of a failure.
std::optional<std::array<PartitionRecord, 2>> ReadPartitionTable();

// Stores one key part (1 private exponent, 2 public exponent, 3 modulus) given as 64, 128 or 256
// hexadecimal digits (error 63 otherwise, nothing sent), 16 bytes per packet.
void WriteRSAPart(std::u16string_view sVID, std::u16string_view sPWD, int part,
                  std::string_view text);
// Stores the three parts of one key pair under one hold of the token lock; all three texts must
// have the same valid length (error 63 otherwise, nothing sent).
void WriteRSAKeyPair(std::u16string_view sVID, std::u16string_view sPWD,
                     const std::array<std::string, 3>& parts);
// Generates a pair of 256, 512 or 1024 bits for RSAKeyLen 1, 2 or 3 (another code: error 63) and
// stores it with the recipe's VID and CPWD. Generation failure: 16.
void GenerateRSAKeys(const TokenConfig& config);
// Clears chunks 0-7 of parts 1 and 2 (16 packets, one lock hold); the first refusal ends it.
void RemoveRSAKeys(std::u16string_view sVID, std::u16string_view sPWD);

// The status word of the selected token (error 0), or nullopt with 3 when no reply was read or
// the reply's status when it is not success.
std::optional<uint16_t> ReadStatusWord();
// Error 5 when a bit of mask is set, 6 when none is, else the error of the failed read.
void QueryStatusFlag(uint16_t mask);
// Whether a bit of mask is set; false when the read failed. The error number is left as it was.
bool CheckStatusBit(uint16_t mask);

}  // namespace zerda::builder
