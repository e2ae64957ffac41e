// The token's RSA commands: key generation and storage (SetRSA), block encryption and decryption of
// text (RSAEncrypt, RSADecrypt) and PKCS #1 v1.5 signatures (GetSignature, VerifySignature).
//
// The token performs no RSA arithmetic: it stores the three key parts (1 private exponent, 2 public
// exponent, 3 modulus) and hands them out, the private exponent only against the end user's PIN.
// Everything else runs on the host with TRSAKeyPair.
//
// Token path: one command frame with the identity check (8 busy, 2 malformed PIN, 1 another token
// at the selected index, 16 a failure on the way), the key length from the status word (60 when no
// key pair is stored), the parts read chunk by chunk (3 no reply, or the token's status byte). Key
// text path: a PEM public key (DecodePublicKey: 64 for an unknown layout, 16 when it cannot be
// decoded); no lock, no device.
//
// Texts are converted to and from the system's 8-bit code page one byte per character (Persian and
// Arabic-Indic digits as ASCII digits); a text to hash, sign, verify or encrypt that has a
// character the code page lacks is refused with 2.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zerda::devices {
class TokenChannel;
}

namespace zerda::tokenunit {

// KeyType of RSAEncrypt and RSADecrypt.
inline constexpr int32_t kKeyTypePublic = 1;   // the token's public exponent
inline constexpr int32_t kKeyTypePrivate = 2;  // the token's private exponent (needs the PIN)

// Generates a key pair on the host (KeyLength 2 or 64: 512 bits; 3 or 128: 1024 bits; public
// exponent 65537) and stores part 1, part 2 and part 3 in the selected token, each in one
// key-writing run with VID 0.0.0.0 and sUPWD as password (SetRSAKey chunks of 16 bytes).
// Result: modulus hex followed by public exponent hex, 2 x L upper-case characters each.
// Errors: 63 for another KeyLength (nothing generated, nothing sent); 16 when generation fails;
// per run 132 nothing selected, 8 busy, 2 malformed password, 1 another token at the selected
// index, 3 no reply, or the token's status (131: the administrator's key may not be replaced).
// The first failing run ends the command (parts already written stay written); empty result.
std::u16string SetRSA(std::u16string_view sUPWD, int32_t KeyLength);

// One key-writing run: stores key part partNumber (1..3) given as hexadecimal text of 128 or 256
// characters (error 63 otherwise) in the selected token, SetRSAKey chunk by chunk, with the VID
// sVID (4 values) and password sPWD (16 values). Errors: 0; 132 nothing selected; 8 busy; 2 while
// parsing; 1 another token at the selected index; 3 no reply; the token's status; 16 on a failure.
void WriteRSAKeyPart(uint8_t partNumber, std::u16string_view sVID, std::u16string_view sPWD,
                     std::string_view partText);

// The packets of one key-writing run inside a command frame: key part partNumber (1..3) as
// hexadecimal text of 32 x n characters, sent as n SetRSAKey packets of 16 bytes (slot
// 8 x (partNumber - 1) + chunk) with the VID and password. False at the first packet that fails,
// its error left; throws std::invalid_argument for a character that is not a hexadecimal digit.
// The caller checks the text's length first.
bool writeKeyPartChunks(devices::TokenChannel& token, const std::array<uint8_t, 4>& vid,
                        const std::array<uint8_t, 16>& pwd, int partNumber, std::string_view hex);

// A fresh key pair of keyBytes bytes (public exponent 65537) as the texts of parts 1, 2 and 3,
// 2 x keyBytes upper-case hexadecimal characters each; nullopt when generation fails.
std::optional<std::array<std::string, 3>> generateKeyPartTexts(int keyBytes);

// Encrypts the code-page bytes of sPData in blocks of BlockSize bytes; the result is the cipher
// blocks in upper-case hexadecimal joined by ",". The key: sKey when it has 2 or more characters
// (its public exponent), else the token's key of KeyType (1 public, 2 private with the PIN sUPWD;
// another KeyType gives 64 once the key pair is found). Errors: 2 for a character the code page
// lacks (before any key is read), those of the two key paths, 16 for an empty sPData or a failure
// of the arithmetic; empty result on failure.
std::u16string RSAEncrypt(int32_t KeyType, std::u16string_view sPData, std::u16string_view sUPWD,
                          std::u16string_view sKey);

// Decrypts cipher blocks split at "," and at runs of blanks and control characters (a text in
// double quotes is one block; a trailing "," adds an empty block, which fails with 16). The key is
// chosen as in RSAEncrypt and used as the decryption exponent. The text is the plain text as it was
// encrypted: the NUL character the block format adds after an odd-length final block is dropped.
// Errors as RSAEncrypt; 16 for a block that is not hexadecimal.
std::u16string RSADecrypt(int32_t KeyType, std::u16string_view sCData, std::u16string_view sUPWD,
                          std::u16string_view sKey);

// Signs the HashType digest of sPData (GetHashStr: 61 for a HashType outside 1..4, 2 for a
// character the code page lacks) with the token's
// private exponent, read with the PIN sUPWD: EMSA-PKCS1-v1_5 for the token's key length, the
// result as 2 x L upper-case hexadecimal characters. A key text sPrivateKey of 10 or more
// characters is refused with 64 (a public key cannot sign). Errors: those of the token path, 16.
std::u16string GetSignature(std::u16string_view sUPWD, std::u16string_view sPData, int32_t HashType,
                            std::u16string_view sPrivateKey);

// Checks sSignature (hexadecimal) against the HashType digest of sPData with the public key of
// sPublicKey (2 or more characters) or of the selected token. Error 0 when it matches the
// EMSA-PKCS1-v1_5 encoding for a 512- or 1024-bit key exactly, 65 when it does not (also when the
// signature is not plain hexadecimal or its value is not below the modulus); 61 for a HashType
// outside 1..4; 2 for a character of sPData the code page lacks; the errors of the key paths.
void VerifySignature(int32_t HashType, std::u16string_view sPData, std::u16string_view sSignature,
                     std::u16string_view sPublicKey);

}  // namespace zerda::tokenunit
