// Commands of the legacy driver-based lock, reached through the driver channel
// (platform/driver_channel.h) rather than HID.
//
// The lock takes six-byte requests of four kinds: plain requests (the cipher buffers), scrambled
// commands (a fresh random session key per command scrambles them), presence requests and
// session-key messages. Data and cipher commands log in with a VID and password first; the access
// level stays with the lock until the next login. Configuration flags tell whether the data memory
// holds one-byte or two-byte characters ("Unicode", high byte first), whether the user key may be
// replaced ("UserKEY") and the device state ("Disable", "Catastrophic").
//
// Every operation that talks to the lock runs one frame: error 8 and return when a transaction of
// this process is running (driver handle open) or the token lock is not obtained; then the
// presence request (or the "Unicode" / "UserKEY" flag test, which includes it); the dotted
// parameters (error 2); the login for data and cipher commands (error 12 when refused); then the
// commands (error 3 when one fails, 4 when the lock answers status 0 or refuses for a reason other
// than access denied); the token lock is released on every path. A failure raised on the way
// (a hexadecimal pair that is not a number, an empty DataChar) gives 16.
//
// Errors the operations can leave, beyond those named at each: 1 no lock (driver cannot be opened
// or the presence request fails), 3 presence reply of a wrong length, 8 busy or lock not ready.
//
// sVID is dotted text of 4 values, passwords, PINs, keys and blocks of 16; bytes the text gives no
// value for are 0.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/driver_channel.h"

namespace zerda::lockunit {

using LockRequest = std::array<uint8_t, 6>;
using LockBlock = std::array<uint8_t, 16>;

// Status s and data d1..d4 of a scrambled command's reply (0 = failed, 2 = refused with the
// reason in d1, 1 = access denied; anything else = done).
struct LockCommandReply {
    uint8_t s = 0;
    std::array<uint8_t, 4> d{};
};

// --- The protocol (used by the operations; public for tests). None takes the token lock. ---

// One request of kind 1..4 over the driver channel: opens the device, up to 3 control calls
// (the first that succeeds with bytes returned ends them), closes. reply[0] is the reply length n
// (0 when the device could not be opened), reply[1..n-1] the data. True when the last call
// succeeded.
bool LockTransaction(uint8_t kind, const LockRequest& request, platform::LegacyReplyArea& reply);

// Draws a fresh session key of the given length (1..8; other lengths fail at once) from the
// cryptographic random source and sends it as two session-key messages. The key is in force
// whether or not the lock accepted it. True when both messages succeeded and the second was
// acknowledged.
bool LockSessionKey(uint8_t length);

// Sends sub-command subCommand of command code, carrying value bytes 4k..4k+3 of values (bytes
// beyond the span count as 0). Sub-command 0 starts a new session key of random length 1..7;
// the key stream runs on across the later sub-commands. False when the transaction fails or the
// reply claims more than 6 bytes.
bool LockCommand(uint8_t code, uint8_t subCommand, std::span<const uint8_t> values,
                 LockCommandReply& reply);

// Logs in with the VID and password (command 6, sub-commands 0..4). The access level 0..3, or
// nullopt for no access (a failed sub-command, status 0 or a level above 3).
std::optional<uint8_t> LockLogin(std::span<const uint8_t, 4> vid,
                                 std::span<const uint8_t, 16> password);

// Logs in with an all-zero VID and password, which leaves the lock without access.
void LockLogout();

// The presence request; leaves and returns the error number: 8 when this process's driver handle
// is open, 1 when the request fails, 3 for a reply of a wrong length, 0 ready, 8 not ready.
uint8_t LockPresence();

// Tests a configuration flag by name ("VID", "Serial", "NET", "PID", "PWD", "KEY", "UserPWD",
// "MasterPWD", "WebCNF", "Unicode", "UserKEY", "Disable", "Catastrophic"); leaves and returns the
// error number: 5 set, 6 not set, 2 unknown name (nothing sent), 8 driver handle open, a presence
// error, 3 command failed, 4 status 0, 16 any other answer. LockFlagTest takes the token lock
// (8 when it is not obtained); LockFlagTestHeld is for callers that hold it.
uint8_t LockFlagTest(std::u16string_view name);
uint8_t LockFlagTestHeld(std::u16string_view name);

// Moves chunk 0..3 (bytes 4 × chunk .. 4 × chunk + 3 of block) to (direction 0) or from
// (direction 1) cipher buffer 0 or 1. A read fills the chunk only when the reply length is 5.
// True when the transaction succeeded.
bool LockChunk(uint8_t direction, uint8_t buffer, uint8_t chunk, LockBlock& block);

// --- Identity and status (no login). ---

// The serial as 4 dotted values; "0.0.0.0" unless read (4 when the lock answers status 0).
std::u16string GetSerial();

// Major and minor version as 2 dotted values; nullopt when not read.
std::optional<std::u16string> GetVersion();

// The data memory size in bytes; 0 when not read.
uint16_t GetMemorySize();

// The memory size as text: in characters followed by " (Unicode)" on a two-byte-character lock,
// in bytes followed by " (Ansi)" otherwise, "Error in getting charset" when the flag test gave
// neither answer. Leaves GetMemorySize's error number.
std::u16string GetMemorySizeEx();

// Error 0 when the lock is ready, 8 not ready or busy, 3 bad presence reply, 1 no lock.
void GetDeviceReady();

// Error 14 when "Catastrophic" is set, else 13 when "Disable" is set, else 0; a flag test that
// answers neither set nor not set leaves its own error.
void GetDeviceStatus();

// --- Data memory (login first; the lock stays logged in afterwards). ---
// Access denied on a byte gives 11; blocks finish their other bytes first. Block commands with
// DataLen 0 send nothing after the login and leave 0.

void SetDataByte(std::u16string_view sVID, std::u16string_view sPWD, uint16_t Address,
                 uint8_t DataByte);

// The byte at Address; 0 when not read or denied.
uint8_t GetDataByte(std::u16string_view sVID, std::u16string_view sPWD, uint16_t Address);

// Writes the first character of DataChar at character Index: its low byte on a one-byte lock, its
// high and low bytes at 2 × Index and 2 × Index + 1 on a two-byte lock. Empty DataChar: 16.
void SetDataChar(std::u16string_view sVID, std::u16string_view sPWD, uint16_t Index,
                 std::u16string_view DataChar);

// The character at Index (one-byte lock: the byte's value, no code page); "." when not read.
std::u16string GetDataChar(std::u16string_view sVID, std::u16string_view sPWD, uint16_t Index);

// Writes DataLen characters from Start (byte address), padded with the first character of defChar
// (spaces when it is empty); one byte per character (its low byte) or two (high byte first).
// A probe write of the last byte goes first.
void SetDataBlockStr(std::u16string_view sVID, std::u16string_view sPWD, uint16_t Start,
                     uint16_t DataLen, std::u16string_view DataBlockStr,
                     std::u16string_view defChar);

// Reads DataLen characters from Start. One-byte characters are decoded from the code page, a
// denied byte reads as a space; two-byte characters are high × 256 + low, a denied high byte as
// 0 and a denied low byte as a space. A failure returns the characters read so far.
std::u16string GetDataBlockStr(std::u16string_view sVID, std::u16string_view sPWD, uint16_t Start,
                               uint16_t DataLen);

// Writes DataLen bytes from Start given as hexadecimal digit pairs, completed with "00" per
// missing byte. A pair that is not hexadecimal ends the command with 16 before its byte is sent.
void SetDataHexBlock(std::u16string_view sVID, std::u16string_view sPWD, uint16_t Start,
                     uint16_t DataLen, std::u16string_view DataHEXBlock);

// Reads DataLen bytes from Start as upper-case hexadecimal pairs; a denied byte reads as "20".
// A failure returns the pairs read so far.
std::u16string GetDataHexBlock(std::u16string_view sVID, std::u16string_view sPWD, uint16_t Start,
                               uint16_t DataLen);

// --- Block cipher (login at level 1..3, else 12; logout afterwards). ---

// Passes the 16-byte block Repetition times through the lock's cipher (buffer 0 in, buffer 1 out
// for encryption; the reverse for decryption). Repetition 0 returns the parsed block. nullopt
// when not completed (3 when a chunk transfer failed, without logout).
std::optional<std::u16string> GetEncryption(std::u16string_view sVID, std::u16string_view sPWD,
                                            std::u16string_view sPData, uint16_t Repetition);
std::optional<std::u16string> GetDecryption(std::u16string_view sVID, std::u16string_view sPWD,
                                            std::u16string_view sCData, uint16_t Repetition);

// --- End-user credentials (no login). ---

// Changes the end user's PIN from sOUPWD to sUPWD; 4 when the lock refuses.
void SetUserPWD(std::u16string_view sOUPWD, std::u16string_view sUPWD);

// Replaces the user key with sNKEY, authorised by the PIN sUPWD; 5 while "UserKEY" is set, 4 when
// the lock refuses.
void SetUserKEY(std::u16string_view sUPWD, std::u16string_view sNKEY);

}  // namespace zerda::lockunit
