/*
 * Routes each public API request to the legacy lock family or the HID token family according to
 * the device kind in the registry. Each entry calls route() once; refusals set their error there,
 * and the entry then returns 0 or empty text without contacting a device. Wide numeric arguments
 * are masked to 16 or 8 bits on the way in. Optional text results from the families become empty
 * strings on the way out. Hashing, public key decoding and signatures are not routed through
 * route().
 */
#include "core/commands/DispatcherUnit.h"

#include "core/commands/ZerdaLockUnit.h"
#include "core/commands/ZerdaTokenUnit.h"
#include "core/commands/ZerdaTokenUnitCredentials.h"
#include "core/commands/ZerdaTokenUnitData.h"
#include "core/crypto/RSAPublicKey.h"
#include "core/crypto/ZerdaTokenUnitHash.h"
#include "core/crypto/ZerdaTokenUnitKeyServer.h"
#include "core/crypto/ZerdaTokenUnitRSA.h"
#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"
#include "core/devices/ZerdaDevices.h"

namespace zerda::dispatcher {
namespace {

// The route of a device request now; a refusal leaves its error number.
Route route() {
    // The registry pointer may be null, which routeFor turns into NoRegistry.
    const auto registry = devices::registry();
    const Route r =
        routeFor(registry ? registry->DeviceKind() : devices::kKindNone, registry != nullptr);
    // Refusal errors are set here so that each entry only has to branch on the route.
    if (r == Route::NoRegistry) setErrNo(err::DeviceNotFound);
    if (r == Route::NothingSelected) setErrNo(err::NoDeviceSelected);
    return r;
}

bool isToken(Route r) {
    return r == Route::Token || r == Route::TokenRsa;
}

// Entries use this to set NotSupported only for routes a family actually serves, so a refused
// route keeps the error that route() set.
bool served(Route r) {
    return r == Route::Lock || isToken(r);
}

// The high bits are simply dropped: an Address of 0x12345 becomes 0x2345, and a DataByte of 0x1FF
// becomes 0xFF.
uint16_t u16(uint32_t v) {
    return static_cast<uint16_t>(v & 0xFFFF);
}
uint8_t u8(uint32_t v) {
    return static_cast<uint8_t>(v & 0xFF);
}

std::u16string orEmpty(std::optional<std::u16string> text) {
    // nullopt becomes an empty string.
    return text ? std::move(*text) : u"";
}

}  // namespace

// A pure mapping with no side effects. kKindNone and any unknown kind become NothingSelected.
Route routeFor(uint8_t deviceKind, bool registryPresent) {
    if (!registryPresent) return Route::NoRegistry;
    switch (deviceKind) {
        case devices::kKindLegacyLock:
            return Route::Lock;
        case devices::kKindHidToken:
            return Route::Token;
        case devices::kKindHidTokenRsa:
            return Route::TokenRsa;
        default:
            return Route::NothingSelected;
    }
}

std::u16string GetSerial() {
    switch (route()) {
        case Route::Lock:
            return lockunit::GetSerial();
        case Route::Token:
        case Route::TokenRsa:
            return tokenunit::GetSerial();
        default:
            return u"";
    }
}

std::u16string GetVersion() {
    switch (route()) {
        case Route::Lock:
            // The lock family's version is optional, while the token family's is a plain string.
            return orEmpty(lockunit::GetVersion());
        case Route::Token:
        case Route::TokenRsa:
            return tokenunit::GetVersion();
        default:
            return u"";
    }
}

uint16_t GetMemorySize() {
    switch (route()) {
        case Route::Lock:
            return lockunit::GetMemorySize();
        case Route::Token:
        case Route::TokenRsa:
            return tokenunit::GetMemorySize();
        default:
            return 0;
    }
}

std::u16string GetMemorySizeEx() {
    switch (route()) {
        case Route::Lock:
            return lockunit::GetMemorySizeEx();
        case Route::Token:
        case Route::TokenRsa:
            return orEmpty(tokenunit::GetMemorySizeEx());
        default:
            return u"";
    }
}

void GetDeviceReady() {
    const Route r = route();
    // The two tests are exclusive, so at most one family is called; refused routes call neither.
    if (r == Route::Lock) lockunit::GetDeviceReady();
    if (isToken(r)) tokenunit::GetDeviceReady();
}

void GetDeviceStatus() {
    const Route r = route();
    if (r == Route::Lock) lockunit::GetDeviceStatus();
    if (isToken(r)) tokenunit::GetDeviceStatus();
}

void SetDataByte(Text sVID, Text sPWD, uint32_t Address, uint32_t DataByte) {
    const Route r = route();
    if (r == Route::Lock) lockunit::SetDataByte(sVID, sPWD, u16(Address), u8(DataByte));
    if (isToken(r)) tokenunit::SetDataByte(sVID, sPWD, u16(Address), u8(DataByte));
}

uint8_t GetDataByte(Text sVID, Text sPWD, uint32_t Address) {
    switch (route()) {
        case Route::Lock:
            return lockunit::GetDataByte(sVID, sPWD, u16(Address));
        case Route::Token:
        case Route::TokenRsa:
            return tokenunit::GetDataByte(sVID, sPWD, u16(Address));
        default:
            return 0;
    }
}

void SetDataChar(Text sVID, Text sPWD, uint32_t Index, Text DataChar) {
    const Route r = route();
    if (r == Route::Lock) lockunit::SetDataChar(sVID, sPWD, u16(Index), DataChar);
    // The token family has no character access. It gets NotSupported and nothing is sent.
    if (isToken(r)) setErrNo(err::NotSupported);
}

std::u16string GetDataChar(Text sVID, Text sPWD, uint32_t Index) {
    const Route r = route();
    if (r == Route::Lock) return lockunit::GetDataChar(sVID, sPWD, u16(Index));
    if (isToken(r)) setErrNo(err::NotSupported);
    return u"";
}

void SetDataBlockStr(Text sVID, Text sPWD, uint32_t Start, uint32_t DataLen, Text DataBlockStr,
                     Text defChar) {
    const Route r = route();
    if (r == Route::Lock) {
        lockunit::SetDataBlockStr(sVID, sPWD, u16(Start), u16(DataLen), DataBlockStr, defChar);
    }
    if (isToken(r)) {
        tokenunit::SetDataBlockStr(sVID, sPWD, u16(Start), u16(DataLen), DataBlockStr, defChar);
    }
}

std::u16string GetDataBlockStr(Text sVID, Text sPWD, uint32_t Start, uint32_t DataLen) {
    switch (route()) {
        case Route::Lock:
            return lockunit::GetDataBlockStr(sVID, sPWD, u16(Start), u16(DataLen));
        case Route::Token:
        case Route::TokenRsa:
            return orEmpty(tokenunit::GetDataBlockStr(sVID, sPWD, u16(Start), u16(DataLen)));
        default:
            return u"";
    }
}

void SetDataHexBlock(Text sVID, Text sPWD, uint32_t Start, uint32_t DataLen, Text DataHEXBlock) {
    const Route r = route();
    if (r == Route::Lock)
        lockunit::SetDataHexBlock(sVID, sPWD, u16(Start), u16(DataLen), DataHEXBlock);
    if (isToken(r)) tokenunit::SetDataHexBlock(sVID, sPWD, u16(Start), u16(DataLen), DataHEXBlock);
}

std::u16string GetDataHexBlock(Text sVID, Text sPWD, uint32_t Start, uint32_t DataLen) {
    switch (route()) {
        case Route::Lock:
            return lockunit::GetDataHexBlock(sVID, sPWD, u16(Start), u16(DataLen));
        case Route::Token:
        case Route::TokenRsa:
            return orEmpty(tokenunit::GetDataHexBlock(sVID, sPWD, u16(Start), u16(DataLen)));
        default:
            return u"";
    }
}

std::u16string GetEncryption(Text sVID, Text sPWD, Text sPData, uint32_t Repetition) {
    switch (route()) {
        case Route::Lock:
            return orEmpty(lockunit::GetEncryption(sVID, sPWD, sPData, u16(Repetition)));
        case Route::Token:
        case Route::TokenRsa:
            return orEmpty(tokenunit::GetEncryption(sVID, sPWD, sPData, u16(Repetition)));
        default:
            return u"";
    }
}

std::u16string GetDecryption(Text sVID, Text sPWD, Text sCData, uint32_t Repetition) {
    switch (route()) {
        case Route::Lock:
            return orEmpty(lockunit::GetDecryption(sVID, sPWD, sCData, u16(Repetition)));
        case Route::Token:
        case Route::TokenRsa:
            return orEmpty(tokenunit::GetDecryption(sVID, sPWD, sCData, u16(Repetition)));
        default:
            return u"";
    }
}

void SetUserPWD(Text sOUPWD, Text sUPWD) {
    const Route r = route();
    if (r == Route::Lock) lockunit::SetUserPWD(sOUPWD, sUPWD);
    if (isToken(r)) tokenunit::SetUserPWD(sOUPWD, sUPWD);
}

void SetUserKEY(Text sUPWD, Text sNKEY) {
    const Route r = route();
    if (r == Route::Lock) lockunit::SetUserKEY(sUPWD, sNKEY);
    if (isToken(r)) tokenunit::SetUserKEY(sUPWD, sNKEY);
}

std::u16string RSAEncrypt(int32_t KeyType, Text sPData, Text sUPWD, Text sKey) {
    const Route r = route();
    // RSA operations are served only for kind 3. Kinds 1 and 2 get NotSupported, and refused
    // routes keep route()'s error.
    if (r == Route::TokenRsa) return tokenunit::RSAEncrypt(KeyType, sPData, sUPWD, sKey);
    if (served(r)) setErrNo(err::NotSupported);
    return u"";
}

std::u16string RSADecrypt(int32_t KeyType, Text sCData, Text sUPWD, Text sKey) {
    const Route r = route();
    if (r == Route::TokenRsa) return tokenunit::RSADecrypt(KeyType, sCData, sUPWD, sKey);
    if (served(r)) setErrNo(err::NotSupported);
    return u"";
}

std::u16string SetRSA(Text sUPWD, int32_t KeyLength) {
    const Route r = route();
    if (r == Route::TokenRsa) return tokenunit::SetRSA(sUPWD, KeyLength);
    if (served(r)) setErrNo(err::NotSupported);
    return u"";
}

std::u16string GetPublicKey(Text SerialNo, Text ConsoleURL) {
    const Route r = route();
    if (r == Route::TokenRsa) return tokenunit::GetPublicKey(SerialNo, ConsoleURL);
    if (r == Route::Lock || r == Route::Token) {
        // The key server is asked by the lock's own serial; SerialNo is not used.
        const std::u16string serial = lockunit::GetSerial();
        // If the lock's serial cannot be read, the request stops with that read's error.
        if (errNo() != err::Ok) return u"";
        // The URL length is checked only after the serial read succeeds, so a serial failure takes
        // precedence over InvalidParameters.
        if (ConsoleURL.size() < 3) {
            setErrNo(err::InvalidParameters);
            return u"";
        }
        return tokenunit::GetPublicKey(serial, ConsoleURL);
    }
    return u"";
}

std::u16string GetHashStr(int32_t HashType, Text sPData) {
    // There is no route check here, so hashing runs whatever device is selected, or none.
    return tokenunit::GetHashStr(HashType, sPData);
}

DecodedKey DecodePublicKey(Text sKey) {
    std::string der, n, d;
    // The narrow strings filled by the library decoder are widened, and its error number is passed
    // along in the result.
    const uint8_t error = zerda::DecodePublicKey(sKey, der, n, d);
    return {Widen(der), Widen(n), Widen(d), error};
}

std::u16string GetSignature(Text sUPWD, Text sPData, int32_t HashType, Text sPrivateKey) {
    // route() is not consulted here. The call goes ahead when a kind 3 device is selected or when
    // the private key text has 4 or more characters; otherwise it reports NoDeviceSelected.
    if (devices::deviceKind() == devices::kKindHidTokenRsa || sPrivateKey.size() >= 4) {
        return tokenunit::GetSignature(sUPWD, sPData, HashType, sPrivateKey);
    }
    setErrNo(err::NoDeviceSelected);
    return u"";
}

void VerifySignature(int32_t HashType, Text sPData, Text sSignature, Text sPublicKey) {
    // This uses the same rule as GetSignature: the verification call is made when a kind 3 device
    // is selected or the public key text has at least 4 characters.
    if (devices::deviceKind() == devices::kKindHidTokenRsa || sPublicKey.size() >= 4) {
        tokenunit::VerifySignature(HashType, sPData, sSignature, sPublicKey);
        return;
    }
    setErrNo(err::NoDeviceSelected);
}

}  // namespace zerda::dispatcher
