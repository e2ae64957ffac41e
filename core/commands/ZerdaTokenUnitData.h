// Data memory commands of the HID token: one byte, a text block and a hexadecimal block, each to
// read and to write, with the VID and password of an access level.
//
// Every command runs the token command frame (lock, parameter parsing, identity check of the
// selected token, release) and leaves its outcome in the process-wide error number: 0, or 8 (lock
// busy), 2 (parameters), 1 (the selected entry now holds another token), 3 (no reply read), 16
// (failure raised on the way, e.g. the list no longer reaches the selected index), or the token's
// status byte (11 access denied, 12 wrong VID or password, 13 disabled, ...). The library checks
// neither addresses nor permissions: the token decides.
//
// sVID is dotted text of 4 values, sPWD of 16; bytes the text gives no value for are 0.
// Block transfers move 10 bytes per write packet and 16 per read packet, addresses advancing modulo
// 0x10000, all under one lock hold. A failing packet ends the command; earlier packets stay
// written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zerda::tokenunit {

// Writes DataByte at Address (one WriteData packet of count 1).
void SetDataByte(std::u16string_view sVID, std::u16string_view sPWD, uint16_t Address,
                 uint8_t DataByte);

// Reads the byte at Address. 0xFF when no reply was read; otherwise the reply's data byte, returned
// even when the token answered with a failure status (the error number then carries that status).
uint8_t GetDataByte(std::u16string_view sVID, std::u16string_view sPWD, uint16_t Address);

// Writes the first DataLen characters of DataBlockStr from Start, one code-page byte per character
// (a character the code page lacks is written as '?'). A shorter text is padded with the first
// character of defChar, or with spaces when defChar is empty. DataLen 0 sends nothing (error 0).
void SetDataBlockStr(std::u16string_view sVID, std::u16string_view sPWD, uint16_t Start,
                     uint16_t DataLen, std::u16string_view DataBlockStr,
                     std::u16string_view defChar);

// Reads DataLen bytes from Start as text (one character per byte, decoded from the code page).
// nullopt (result not assigned) when a packet failed. DataLen 0 still makes one request and gives
// an empty text.
std::optional<std::u16string> GetDataBlockStr(std::u16string_view sVID, std::u16string_view sPWD,
                                              uint16_t Start, uint16_t DataLen);

// Writes DataLen bytes from Start given as hexadecimal digit pairs (either case, no separators).
// A text with fewer than 2 x DataLen digits is completed with "00" per missing byte (a lone last
// digit becomes the high digit of its byte: "0A1" writes 0x0A, 0x10). A pair that is not
// hexadecimal ends the command with error 2 before its packet is sent. DataLen 0 sends nothing.
void SetDataHexBlock(std::u16string_view sVID, std::u16string_view sPWD, uint16_t Start,
                     uint16_t DataLen, std::u16string_view DataHEXBlock);

// Reads DataLen bytes from Start as 2 x DataLen upper-case hexadecimal digits; nullopt when a
// packet failed.
std::optional<std::u16string> GetDataHexBlock(std::u16string_view sVID, std::u16string_view sPWD,
                                              uint16_t Start, uint16_t DataLen);

}  // namespace zerda::tokenunit
