/*
 * LZerdaToken — client library of the Zerda USB security token.
 *
 * Two families of functions offer the same operations:
 *   ZK_xxx  return the error number (0 = success) and deliver data through out-parameters;
 *   _xxx    return the data and leave the error number to be read with _Get_ErrNo.
 *
 * Texts are automation strings (BSTR): UTF-16 code units preceded by a 32-bit byte length and
 * followed by a NUL, allocated with SysAllocString/SysAllocStringLen. Input texts must be real
 * BSTRs (or NULL, which reads as an empty text). A text out-parameter is the address of the
 * caller's BSTR variable: the library frees what the variable holds and stores a new string, which
 * the caller then owns and frees with SysFreeString. A NULL out-pointer is refused with error 2.
 *
 * Byte arrays travel as dotted text ("10.27.44.61": decimal values joined by ".") or hexadecimal
 * text. A VID is 4 values, a password, PIN, key or cipher block 16 values.
 *
 * Error numbers (English descriptions; ZK_Get_ErrDescrFA gives the Persian ones):
 *   0 OK                              1 Device not found
 *   2 Function Parameters is INVALID  3 Error in USB IO
 *   4 Function Parameters is INCORRECT 5 Code is set            6 Code is not set
 *   8 Device is busy                 10 Incorrect Lock Version  11 Access Denied
 *  12 Invalid VID or Password        13 Device has been Disabled...
 *  14 Device has been Blocked...     16 UNKNOWN ERROR           17 Command Not Supported
 *  18 Error in HID                   19 Device has been Catastrophic Disabled...
 *  53 Lock is not configured for Web 60 RSA Key pair not available
 *  61 Invalid Hashing Type           62 Serial is not Valid for CA
 *  63 Invalid RSA Key Length         64 Invalid RSA Key Type    65 Signature is not valid
 *  66 Keylength incompatible to signing
 * 131 User can not change the RSA key configed by admin          132 No device was selected
 * A token's reply status other than success becomes the error number itself.
 *
 * Common failures of every device function: 1 (called before ZK_init, or the selected token was
 * replaced in the list), 8 (token lock not obtained within 20 s, or not usable at all),
 * 2 (malformed dotted parameter), 3 (no reply from the token), 16 (unexpected failure),
 * 132 (no token selected).
 *
 * Threads. The library may be called from several threads at once.
 *  - Every ZK_ function returns the outcome of its own call, whatever other threads do meanwhile;
 *    one that leaves the error number unchanged returns the calling thread's previous outcome
 *    (0 on a thread's first call).
 *  - The error number that ZK_Get_ErrNo and _Get_ErrNo return and that the description functions
 *    describe is one for the whole process: the outcome of the last operation of any thread. A
 *    program that calls the _ family from several threads serialises those calls if it needs the
 *    number of its own call.
 *  - One registry and one selection serve all threads: ZK_SelectDevice and the device walk on one
 *    thread change what the others see and address.
 *  - ZK_finish on one thread while another is inside a call frees nothing that call uses.
 * Token commands of all threads and processes are serialised by a system-wide lock; a command
 * never runs without it (8 when it cannot be had).
 *
 * Names beginning with "_": on ELF systems every program defines its own "_init", so a program
 * linked against this library reaches the library's _init only through dlsym(); use ZK_init.
 */
#ifndef LZERDATOKEN_H
#define LZERDATOKEN_H

#include <stdint.h>

#ifdef _WIN32
#include <wtypes.h>
/* After wtypes.h: SysAllocString, SysFreeString, ... (oleaut32). */
#include <oleauto.h>
#else
typedef uint16_t OLECHAR;
typedef OLECHAR* BSTR;
#endif

#if defined(_WIN32)
#define ZK_CALL __stdcall
#else
#define ZK_CALL
#endif

/* Declares an export whose name is reserved in C and C++ under a usable alias (ZKU_xxx names the
 * export _xxx). */
#if defined(__GNUC__) && !defined(_WIN32)
#define ZK_UNDERSCORE(alias, name) alias __asm__(#name)
#elif defined(__GNUC__) && defined(_WIN32)
#define ZK_UNDERSCORE(alias, name) alias __asm__("_" #name)
#else
#define ZK_UNDERSCORE(alias, name) alias
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------------------------
 * Automation strings (on Windows these come from oleaut32 with the same signatures).
 * ------------------------------------------------------------------------------------------- */
#ifndef _WIN32
/* A new BSTR holding psz up to its NUL; NULL for NULL. */
BSTR SysAllocString(const OLECHAR* psz);
/* A new BSTR of cch units copied from pch (zeroed when pch is NULL). */
BSTR SysAllocStringLen(const OLECHAR* pch, uint32_t cch);
/* Frees a BSTR; NULL is ignored. */
void SysFreeString(BSTR bstr);
/* Length in UTF-16 units / in bytes; 0 for NULL. */
uint32_t SysStringLen(BSTR bstr);
uint32_t SysStringByteLen(BSTR bstr);
#endif

/* ---------------------------------------------------------------------------------------------
 * ZK_ family: result = error number.
 * ------------------------------------------------------------------------------------------- */

/* Creates the registry and lists the plugged-in tokens (idempotent). Must come before every
 * registry, device or data function. Leaves the error number as it was. */
uint16_t ZK_CALL ZK_init(void);
/* Releases the registry and the selection; ZK_init may be called again afterwards. */
uint16_t ZK_CALL ZK_finish(void);

/* Selects the token whose serial is SerialNo, dotted ("10.27.44.61") or 8 hexadecimal digits
 * ("0A1B2C3D", case-sensitive). Errors: 1 not found (any earlier selection is dropped). */
uint16_t ZK_CALL ZK_SelectDevice(BSTR SerialNo);
/* Starts / continues the walk of the listed tokens; read the current one with ZK_Get_CurrDev*.
 * Errors: 1 at the end of the list (or when it is empty). */
uint16_t ZK_CALL ZK_GetFirstDevice(void);
uint16_t ZK_CALL ZK_GetNextDevice(void);
/* Stores the number of listed tokens. Leaves the error number as it was. */
uint16_t ZK_CALL ZK_GetDeviceCount(int32_t* Count);

/* Returns the process-wide error number: the outcome of the last operation of any thread. */
uint16_t ZK_CALL ZK_Get_ErrNo(void);
/* Stores the English / Persian description of the process-wide error number. Never changes the
 * error number: with a NULL Text nothing is stored and the call returns as the others that leave
 * the number unchanged. */
uint16_t ZK_CALL ZK_Get_ErrDescr(BSTR* Text);
uint16_t ZK_CALL ZK_Get_ErrDescrFA(BSTR* Text);

/* Name, version ("8.2") and dotted serial of the token at the walk's position / of the selected
 * token; empty texts when there is none. Leave the error number as it was. */
uint16_t ZK_CALL ZK_Get_CurrDevName(BSTR* Text);
uint16_t ZK_CALL ZK_Get_CurrDevVer(BSTR* Text);
uint16_t ZK_CALL ZK_Get_CurrDevSerial(BSTR* Text);
uint16_t ZK_CALL ZK_Get_SelectedDevName(BSTR* Text);
uint16_t ZK_CALL ZK_Get_SelectedDevVer(BSTR* Text);
uint16_t ZK_CALL ZK_Get_SelectedDevSerial(BSTR* Text);

/* 0 when the selected token is ready, 8 when it is not. */
uint16_t ZK_CALL ZK_GetDeviceReady(void);
/* The selected token's state: 0 active, 13 disabled, 14 blocked, 19 crashed (3: no reply). */
uint16_t ZK_CALL ZK_GetDeviceStatus(void);
/* Dotted serial ("0.0.0.0" and error 1 when the selected entry is gone) and version ("0.0"). */
uint16_t ZK_CALL ZK_GetSerial(BSTR* Text);
uint16_t ZK_CALL ZK_GetVersion(BSTR* Text);
/* Data memory size in bytes (0 on failure), and as text ("512 Bytes (Ansi only)"). */
uint16_t ZK_CALL ZK_GetMemorySize(uint16_t* Size);
uint16_t ZK_CALL ZK_GetMemorySizeEx(BSTR* Text);

/* Data memory, with the VID and password of an access level. The token checks the partitions:
 * 12 wrong credentials, 11 access level too low, 13 disabled after repeated wrong tries, 4 address
 * outside the memory. Blocks move 10 bytes per write and 16 per read packet; a failure stops at the
 * packet that failed and what was written stays written. */
/* Reads DataLen bytes from Start as text (one character per byte, system code page). */
uint16_t ZK_CALL ZK_GetDataBlockStr(BSTR sVID, BSTR sPWD, uint16_t Start, uint16_t DataLen,
                                    BSTR* Text);
/* Writes DataLen characters of DataBlockStr from Start, padded with the first character of defChar
 * (a space when defChar is empty); Persian and Arabic-Indic digits are written as ASCII digits,
 * other characters outside the code page as "?". */
uint16_t ZK_CALL ZK_SetDataBlockStr(BSTR sVID, BSTR sPWD, uint16_t Start, uint16_t DataLen,
                                    BSTR DataBlockStr, BSTR defChar);
/* Reads DataLen bytes from Start as 2 x DataLen upper-case hexadecimal digits. */
uint16_t ZK_CALL ZK_GetDataHexBlock(BSTR sVID, BSTR sPWD, uint16_t Start, uint16_t DataLen,
                                    BSTR* Text);
/* Writes DataLen bytes given as hexadecimal pairs (padded with "00"); a pair that is not
 * hexadecimal gives 2 at its packet. */
uint16_t ZK_CALL ZK_SetDataHexBlock(BSTR sVID, BSTR sPWD, uint16_t Start, uint16_t DataLen,
                                    BSTR DataHEXBlock);
/* One byte (0xFF when no reply was read). */
uint16_t ZK_CALL ZK_GetDataByte(BSTR sVID, BSTR sPWD, uint16_t Address, uint8_t* DataByte);
uint16_t ZK_CALL ZK_SetDataByte(BSTR sVID, BSTR sPWD, uint16_t Address, uint8_t DataByte);
/* One character (legacy lock only; 17 on a HID token). */
uint16_t ZK_CALL ZK_GetDataChar(BSTR sVID, BSTR sPWD, uint16_t Index, BSTR* Text);
uint16_t ZK_CALL ZK_SetDataChar(BSTR sVID, BSTR sPWD, uint16_t Index, BSTR DataChar);

/* Passes a 16-value dotted block Repetition times (low 8 bits on a HID token) through the token's
 * AES cipher with the user key; stores the 16-value dotted result. Repetition 0 returns the parsed
 * block. */
uint16_t ZK_CALL ZK_GetEncryption(BSTR sVID, BSTR sPWD, BSTR sPData, uint16_t Repetition,
                                  BSTR* Text);
uint16_t ZK_CALL ZK_GetDecryption(BSTR sVID, BSTR sPWD, BSTR sCData, uint16_t Repetition,
                                  BSTR* Text);
/* Changes the end user's PIN (sOUPWD current, sUPWD new) / the user AES key (sUPWD the PIN,
 * sNKEY the new key). 12 when the PIN is wrong. */
uint16_t ZK_CALL ZK_SetUserPWD(BSTR sOUPWD, BSTR sUPWD);
uint16_t ZK_CALL ZK_SetUserKEY(BSTR sUPWD, BSTR sNKEY);

/* RSA with the token's key pair (KeyType 1 public, 2 private with the PIN sUPWD) or, when sKey has
 * 2 or more characters, with that PEM public key. Encrypt stores the cipher blocks in hexadecimal
 * joined by ","; Decrypt takes them (separated by "," and/or blanks) and stores the text.
 * Errors: 60 no key pair, 64 bad KeyType or PEM, 63 bad key length, 16 empty or malformed data,
 * 2 (Encrypt) a character of sPData outside the code page. */
uint16_t ZK_CALL ZK_RSAEncrypt(int32_t KeyType, BSTR sPData, BSTR sUPWD, BSTR sKey, BSTR* Text);
uint16_t ZK_CALL ZK_RSADecrypt(int32_t KeyType, BSTR sCData, BSTR sUPWD, BSTR sKey, BSTR* Text);
/* Stores a token's PEM public key: from the key server at ConsoleURL (more than 2 characters) for
 * the dotted serial SerialNo (the selected token's when SerialNo has fewer than 7 characters), else
 * read from the selected token. Errors: 62 server knows no key, 32 HTTP status not 200, 16 no
 * answer, 60 no key pair in the token. */
uint16_t ZK_CALL ZK_GetPublicKey(BSTR* Text, BSTR SerialNo, BSTR ConsoleURL);
/* Digest of the text's code-page bytes in upper-case hexadecimal: HashType 1 MD2, 2 MD4, 3 MD5,
 * 4 SHA-1; 61 for another type. Persian and Arabic-Indic digits count as ASCII digits; a text with
 * another character outside the code page is refused with 2 (here and in ZK_GetSignature and
 * ZK_VerifySignature), so that no two texts share a digest. Needs no token. */
uint16_t ZK_CALL ZK_GetHashStr(int32_t HashType, BSTR sPData, BSTR* Text);
/* PKCS #1 v1.5 signature of sPData with the token's private key (PIN sUPWD), as 2 x key length
 * hexadecimal digits. 64 when sPrivateKey has 10 or more characters (a private key cannot be
 * given as text); 132 when no token is selected and sPrivateKey is shorter than 4 characters. */
uint16_t ZK_CALL ZK_GetSignature(BSTR sUPWD, BSTR sPData, int32_t HashType, BSTR sPrivateKey,
                                 BSTR* Text);
/* 0 when sSignature is a valid signature of sPData under the token's public key or the PEM
 * sPublicKey; 65 when it is not, also when sSignature is not plain hexadecimal (digits 0-9, A-F,
 * a-f, nothing else) or its value is not below the modulus. */
uint16_t ZK_CALL ZK_VerifySignature(int32_t HashType, BSTR sPData, BSTR sSignature,
                                    BSTR sPublicKey);
/* Generates a key pair (KeyLength 2 or 64: 512 bits; 3 or 128: 1024 bits; else 63) and stores it
 * in the token with the PIN sUPWD; stores the modulus followed by the public exponent in
 * hexadecimal. 131 when an administrator's key pair is stored. */
uint16_t ZK_CALL ZK_SetRSA(BSTR sUPWD, int32_t KeyLength, BSTR* Text);
/* Decodes a PEM public key: N = modulus, D = public exponent (hexadecimal, 2 x key length digits
 * each), Text = the whole DER in hexadecimal. 64 for an unknown layout (a DER of another
 * length included), 16 when the text does not decode; N and D then keep what they held. Needs no
 * token. */
uint16_t ZK_CALL ZK_DecodePublicKey(BSTR sKey, BSTR* N, BSTR* D, BSTR* Text);

/* Conversions (always return 0). ALen: bytes wanted (0 = all); DSep/HSep: separators.
 * A dotted item that is not a decimal number gives an empty text. */
uint16_t ZK_CALL ZK_ConvStringToDelimiteredString(BSTR strCnv, BSTR* Text, uint16_t ALen,
                                                  BSTR DSep);
uint16_t ZK_CALL ZK_ConvDelimiteredStringToString(BSTR strDCnv, BSTR* Text, uint16_t ALen,
                                                  BSTR DSep);
uint16_t ZK_CALL ZK_ConvStringToHEXString(BSTR strCnv, BSTR* Text, uint16_t ALen, BSTR HSep);
uint16_t ZK_CALL ZK_ConvHEXStringToString(BSTR strHCnv, BSTR* Text, uint16_t ALen);
uint16_t ZK_CALL ZK_ConvDelimiteredStringToHexString(BSTR strDCnv, BSTR* Text, uint16_t ALen,
                                                     BSTR DSep, BSTR HSep);
uint16_t ZK_CALL ZK_ConvHexStringToDelimiteredString(BSTR strHCnv, BSTR* Text, uint16_t ALen,
                                                     BSTR DSep);

/* ---------------------------------------------------------------------------------------------
 * _ family: the same operations; texts come back through a BSTR* placed first, numbers as the
 * result; read the outcome with _Get_ErrNo (ZKU_Get_ErrNo). Declared as ZKU_xxx for the export
 * _xxx.
 * ------------------------------------------------------------------------------------------- */
void ZK_CALL ZK_UNDERSCORE(ZKU_init(void), _init);
void ZK_CALL ZK_UNDERSCORE(ZKU_finish(void), _finish);
void ZK_CALL ZK_UNDERSCORE(ZKU_SelectDevice(BSTR SerialNo), _SelectDevice);
void ZK_CALL ZK_UNDERSCORE(ZKU_GetFirstDevice(void), _GetFirstDevice);
void ZK_CALL ZK_UNDERSCORE(ZKU_GetNextDevice(void), _GetNextDevice);
int32_t ZK_CALL ZK_UNDERSCORE(ZKU_GetDeviceCount(void), _GetDeviceCount);
uint8_t ZK_CALL ZK_UNDERSCORE(ZKU_Get_ErrNo(void), _Get_ErrNo);
void ZK_CALL ZK_UNDERSCORE(ZKU_Get_ErrDescr(BSTR* Result), _Get_ErrDescr);
void ZK_CALL ZK_UNDERSCORE(ZKU_Get_ErrDescrFA(BSTR* Result), _Get_ErrDescrFA);
void ZK_CALL ZK_UNDERSCORE(ZKU_Get_CurrDevName(BSTR* Result), _Get_CurrDevName);
void ZK_CALL ZK_UNDERSCORE(ZKU_Get_CurrDevVer(BSTR* Result), _Get_CurrDevVer);
void ZK_CALL ZK_UNDERSCORE(ZKU_Get_CurrDevSerial(BSTR* Result), _Get_CurrDevSerial);
void ZK_CALL ZK_UNDERSCORE(ZKU_Get_SelectedDevName(BSTR* Result), _Get_SelectedDevName);
void ZK_CALL ZK_UNDERSCORE(ZKU_Get_SelectedDevVer(BSTR* Result), _Get_SelectedDevVer);
void ZK_CALL ZK_UNDERSCORE(ZKU_Get_SelectedDevSerial(BSTR* Result), _Get_SelectedDevSerial);
void ZK_CALL ZK_UNDERSCORE(ZKU_GetDeviceReady(void), _GetDeviceReady);
void ZK_CALL ZK_UNDERSCORE(ZKU_GetDeviceStatus(void), _GetDeviceStatus);
void ZK_CALL ZK_UNDERSCORE(ZKU_GetSerial(BSTR* Result), _GetSerial);
void ZK_CALL ZK_UNDERSCORE(ZKU_GetVersion(BSTR* Result), _GetVersion);
uint16_t ZK_CALL ZK_UNDERSCORE(ZKU_GetMemorySize(void), _GetMemorySize);
void ZK_CALL ZK_UNDERSCORE(ZKU_GetMemorySizeEx(BSTR* Result), _GetMemorySizeEx);
void ZK_CALL ZK_UNDERSCORE(ZKU_GetDataBlockStr(BSTR* Result, BSTR sVID, BSTR sPWD, uint16_t Start,
                                               uint16_t DataLen),
                           _GetDataBlockStr);
void ZK_CALL ZK_UNDERSCORE(ZKU_SetDataBlockStr(BSTR sVID, BSTR sPWD, uint16_t Start,
                                               uint16_t DataLen, BSTR DataBlockStr, BSTR defChar),
                           _SetDataBlockStr);
void ZK_CALL ZK_UNDERSCORE(ZKU_GetDataHexBlock(BSTR* Result, BSTR sVID, BSTR sPWD, uint16_t Start,
                                               uint16_t DataLen),
                           _GetDataHexBlock);
void ZK_CALL ZK_UNDERSCORE(ZKU_SetDataHexBlock(BSTR sVID, BSTR sPWD, uint16_t Start,
                                               uint16_t DataLen, BSTR DataHEXBlock),
                           _SetDataHexBlock);
uint8_t ZK_CALL ZK_UNDERSCORE(ZKU_GetDataByte(BSTR sVID, BSTR sPWD, uint16_t Address),
                              _GetDataByte);
void ZK_CALL ZK_UNDERSCORE(ZKU_SetDataByte(BSTR sVID, BSTR sPWD, uint16_t Address,
                                           uint8_t DataByte),
                           _SetDataByte);
void ZK_CALL ZK_UNDERSCORE(ZKU_GetDataChar(BSTR* Result, BSTR sVID, BSTR sPWD, uint16_t Index),
                           _GetDataChar);
void ZK_CALL ZK_UNDERSCORE(ZKU_SetDataChar(BSTR sVID, BSTR sPWD, uint16_t Index, BSTR DataChar),
                           _SetDataChar);
void ZK_CALL ZK_UNDERSCORE(ZKU_GetEncryption(BSTR* Result, BSTR sVID, BSTR sPWD, BSTR sPData,
                                             uint16_t Repetition),
                           _GetEncryption);
void ZK_CALL ZK_UNDERSCORE(ZKU_GetDecryption(BSTR* Result, BSTR sVID, BSTR sPWD, BSTR sCData,
                                             uint16_t Repetition),
                           _GetDecryption);
void ZK_CALL ZK_UNDERSCORE(ZKU_SetUserPWD(BSTR sOUPWD, BSTR sUPWD), _SetUserPWD);
void ZK_CALL ZK_UNDERSCORE(ZKU_SetUserKEY(BSTR sUPWD, BSTR sNKEY), _SetUserKEY);
void ZK_CALL ZK_UNDERSCORE(ZKU_RSAEncrypt(BSTR* Result, int32_t KeyType, BSTR sPData, BSTR sUPWD,
                                          BSTR sKey),
                           _RSAEncrypt);
void ZK_CALL ZK_UNDERSCORE(ZKU_RSADecrypt(BSTR* Result, int32_t KeyType, BSTR sCData, BSTR sUPWD,
                                          BSTR sKey),
                           _RSADecrypt);
void ZK_CALL ZK_UNDERSCORE(ZKU_GetPublicKey(BSTR* Result, BSTR SerialNo, BSTR ConsoleURL),
                           _GetPublicKey);
void ZK_CALL ZK_UNDERSCORE(ZKU_GetHashStr(BSTR* Result, int32_t HashType, BSTR sPData),
                           _GetHashStr);
void ZK_CALL ZK_UNDERSCORE(ZKU_GetSignature(BSTR* Result, BSTR sUPWD, BSTR sPData, int32_t HashType,
                                            BSTR sPrivateKey),
                           _GetSignature);
void ZK_CALL ZK_UNDERSCORE(ZKU_VerifySignature(int32_t HashType, BSTR sPData, BSTR sSignature,
                                               BSTR sPublicKey),
                           _VerifySignature);
void ZK_CALL ZK_UNDERSCORE(ZKU_SetRSA(BSTR* Result, BSTR sUPWD, int32_t KeyLength), _SetRSA);
void ZK_CALL ZK_UNDERSCORE(ZKU_DecodePublicKey(BSTR* Result, BSTR sKey, BSTR* N, BSTR* D),
                           _DecodePublicKey);
void ZK_CALL ZK_UNDERSCORE(ZKU_ConvStringToDelimiteredString(BSTR* Result, BSTR strCnv,
                                                             uint16_t ALen, BSTR DSep),
                           _ConvStringToDelimiteredString);
void ZK_CALL ZK_UNDERSCORE(ZKU_ConvDelimiteredStringToString(BSTR* Result, BSTR strDCnv,
                                                             uint16_t ALen, BSTR DSep),
                           _ConvDelimiteredStringToString);
void ZK_CALL ZK_UNDERSCORE(ZKU_ConvStringToHEXString(BSTR* Result, BSTR strCnv, uint16_t ALen,
                                                     BSTR HSep),
                           _ConvStringToHEXString);
void ZK_CALL ZK_UNDERSCORE(ZKU_ConvHEXStringToString(BSTR* Result, BSTR strHCnv, uint16_t ALen),
                           _ConvHEXStringToString);
void ZK_CALL ZK_UNDERSCORE(ZKU_ConvDelimiteredStringToHexString(BSTR* Result, BSTR strDCnv,
                                                                uint16_t ALen, BSTR DSep,
                                                                BSTR HSep),
                           _ConvDelimiteredStringToHexString);
void ZK_CALL ZK_UNDERSCORE(ZKU_ConvHexStringToDelimiteredString(BSTR* Result, BSTR strHCnv,
                                                                uint16_t ALen, BSTR DSep),
                           _ConvHexStringToDelimiteredString);

#ifdef __cplusplus
}
#endif

#endif /* LZERDATOKEN_H */
