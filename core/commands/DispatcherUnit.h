// DispatcherUnit: the one place where an API request learns which command family serves the
// selected device. Each entry reads DeviceKind and calls the legacy lock family (kind 1), the HID
// token family (kinds 2 and 3; RSA and public key requests only for 3), or refuses the request:
// 132 when nothing is selected, 17 when the family lacks the command, 1 before the registry exists.
//
// Numbers arrive as wide as the caller gave them and are narrowed here: addresses, indices,
// lengths and repetition counts to 16 bits, DataByte to 8 bits. Text results are returned; a
// result that the command leaves unassigned comes back empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zerda::dispatcher {

using Text = std::u16string_view;

// Identity and status.
std::u16string GetSerial();
std::u16string GetVersion();
uint16_t GetMemorySize();
std::u16string GetMemorySizeEx();
void GetDeviceReady();
void GetDeviceStatus();

// Data memory.
void SetDataByte(Text sVID, Text sPWD, uint32_t Address, uint32_t DataByte);
uint8_t GetDataByte(Text sVID, Text sPWD, uint32_t Address);
void SetDataChar(Text sVID, Text sPWD, uint32_t Index, Text DataChar);
std::u16string GetDataChar(Text sVID, Text sPWD, uint32_t Index);
void SetDataBlockStr(Text sVID, Text sPWD, uint32_t Start, uint32_t DataLen, Text DataBlockStr,
                     Text defChar);
std::u16string GetDataBlockStr(Text sVID, Text sPWD, uint32_t Start, uint32_t DataLen);
void SetDataHexBlock(Text sVID, Text sPWD, uint32_t Start, uint32_t DataLen, Text DataHEXBlock);
std::u16string GetDataHexBlock(Text sVID, Text sPWD, uint32_t Start, uint32_t DataLen);

// Credentials and the token's cipher.
std::u16string GetEncryption(Text sVID, Text sPWD, Text sPData, uint32_t Repetition);
std::u16string GetDecryption(Text sVID, Text sPWD, Text sCData, uint32_t Repetition);
void SetUserPWD(Text sOUPWD, Text sUPWD);
void SetUserKEY(Text sUPWD, Text sNKEY);

// RSA, hashing, signatures, public keys.
std::u16string RSAEncrypt(int32_t KeyType, Text sPData, Text sUPWD, Text sKey);
std::u16string RSADecrypt(int32_t KeyType, Text sCData, Text sUPWD, Text sKey);
std::u16string SetRSA(Text sUPWD, int32_t KeyLength);
std::u16string GetPublicKey(Text SerialNo, Text ConsoleURL);
std::u16string GetHashStr(int32_t HashType, Text sPData);
std::u16string GetSignature(Text sUPWD, Text sPData, int32_t HashType, Text sPrivateKey);
void VerifySignature(int32_t HashType, Text sPData, Text sSignature, Text sPublicKey);
struct DecodedKey {
    std::u16string der;  // the whole DER in hexadecimal
    std::u16string n;    // modulus
    std::u16string d;    // public exponent
    uint8_t error = 0;   // the error number it left; n and d are empty unless it is 0
};
DecodedKey DecodePublicKey(Text sKey);

// Which family serves a device request: the legacy lock (kind 1), the HID token family without RSA
// (kind 2) or with it (kind 3); Refused before the registry exists (error 1) and for any other kind
// (error 132).
enum class Route { NoRegistry, NothingSelected, Lock, Token, TokenRsa };
Route routeFor(uint8_t deviceKind, bool registryPresent);

}  // namespace zerda::dispatcher
