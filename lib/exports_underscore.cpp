// The "_" family of exports. Their names begin with an underscore (and mostly a capital letter),
// which C++ reserves, so the functions have ordinary C++ names and take their exported names from
// asm labels given in LZerdaToken.h (ZKU_xxx is the export _xxx); lib/LZerdaToken.map lists them.
//
// Every entry catches whatever its command throws (error 16), reads a NULL BSTR as an empty text,
// refuses a NULL result pointer with error 2 (the descriptions, which never change the error
// number, store nothing then), and answers registry, device and data requests made
// before _init (or after _finish) with error 1 without touching anything.
#include "LZerdaToken.h"
#include "backends/Backends.h"
#include "core/commands/DispatcherUnit.h"
#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"
#include "core/devices/ZerdaDevices.h"
#include "platform/bstr.h"

using zerda::setErrNo;
namespace err = zerda::err;
namespace dsp = zerda::dispatcher;
namespace dev = zerda::devices;

namespace {

std::u16string_view in(BSTR b) {
    return zerda::platform::bstrView(b);
}

template <typename F>
void guarded(F&& body) {
    try {
        body();
    } catch (...) {
        setErrNo(err::Unknown);
    }
}

template <typename T, typename F>
T guardedValue(T onFailure, F&& body) {
    try {
        return body();
    } catch (...) {
        setErrNo(err::Unknown);
        return onFailure;
    }
}

// The out-parameter rule: free what the variable holds, store the new text.
void store(BSTR* result, std::u16string_view text) {
    zerda::platform::storeBstr(result, text);
}

// A text entry: NULL result pointer refused, exceptions caught, a text always stored (an empty one
// when the command failed on the way), so the caller's variable never keeps an earlier result.
template <typename F>
void textEntry(BSTR* result, F&& produce) {
    if (!result) {
        setErrNo(err::InvalidParameters);
        return;
    }
    try {
        store(result, produce());
    } catch (...) {
        setErrNo(err::Unknown);
        try {
            store(result, u"");
        } catch (...) {
        }
    }
}

// The registry, or error 1 when there is none.
std::shared_ptr<dev::TclsHID> registryOrFail() {
    auto r = dev::registry();
    if (!r) setErrNo(err::DeviceNotFound);
    return r;
}

// A registry getter: empty text and error 1 without a registry; otherwise the error is untouched.
template <typename Getter>
void registryText(BSTR* result, Getter getter) {
    textEntry(result, [&]() -> std::u16string {
        const auto r = registryOrFail();
        return r ? ((*r).*getter)() : std::u16string();
    });
}

}  // namespace

extern "C" {

// The services are chosen when the registry is made, so a process that sets ZERDA_VIRTUAL_TOKENS
// before _init (or between _finish and the next _init) gets its virtual tokens.
void ZK_CALL ZKU_init() {
    guarded([] {
        if (dev::registry() == nullptr) zerda::backends::installProcessServices();
        dev::init();
    });
}
void ZK_CALL ZKU_finish() {
    guarded([] { dev::finish(); });
}

void ZK_CALL ZKU_SelectDevice(BSTR SerialNo) {
    guarded([&] {
        if (const auto r = registryOrFail()) r->SelectDevice(in(SerialNo));
    });
}

void ZK_CALL ZKU_GetFirstDevice() {
    guarded([] {
        if (const auto r = registryOrFail()) r->GetFirstDevice();
    });
}

void ZK_CALL ZKU_GetNextDevice() {
    guarded([] {
        if (const auto r = registryOrFail()) r->GetNextDevice();
    });
}

int32_t ZK_CALL ZKU_GetDeviceCount() {
    return guardedValue<int32_t>(0, [] {
        const auto r = registryOrFail();
        return r ? r->GetDeviceCount() : 0;
    });
}

uint8_t ZK_CALL ZKU_Get_ErrNo() {
    return zerda::processErrNo();
}

// The descriptions never change the error number: a NULL result pointer stores nothing.
void ZK_CALL ZKU_Get_ErrDescr(BSTR* result) {
    if (!result) return;
    try {
        store(result, zerda::errorDescription(zerda::processErrNo(), zerda::Language::English));
    } catch (...) {
    }
}

void ZK_CALL ZKU_Get_ErrDescrFA(BSTR* result) {
    if (!result) return;
    try {
        store(result, zerda::errorDescription(zerda::processErrNo(), zerda::Language::Persian));
    } catch (...) {
    }
}

void ZK_CALL ZKU_Get_CurrDevName(BSTR* result) {
    registryText(result, &dev::TclsHID::Get_CurrDevName);
}
void ZK_CALL ZKU_Get_CurrDevVer(BSTR* result) {
    registryText(result, &dev::TclsHID::Get_CurrDevVer);
}
void ZK_CALL ZKU_Get_CurrDevSerial(BSTR* result) {
    registryText(result, &dev::TclsHID::Get_CurrDevSerial);
}
void ZK_CALL ZKU_Get_SelectedDevName(BSTR* result) {
    registryText(result, &dev::TclsHID::Get_SelectedDevName);
}
void ZK_CALL ZKU_Get_SelectedDevVer(BSTR* result) {
    registryText(result, &dev::TclsHID::Get_SelectedDevVer);
}
void ZK_CALL ZKU_Get_SelectedDevSerial(BSTR* result) {
    registryText(result, &dev::TclsHID::Get_SelectedDevSerial);
}

void ZK_CALL ZKU_GetDeviceReady() {
    guarded([] { dsp::GetDeviceReady(); });
}
void ZK_CALL ZKU_GetDeviceStatus() {
    guarded([] { dsp::GetDeviceStatus(); });
}
void ZK_CALL ZKU_GetSerial(BSTR* result) {
    textEntry(result, [] { return dsp::GetSerial(); });
}
void ZK_CALL ZKU_GetVersion(BSTR* result) {
    textEntry(result, [] { return dsp::GetVersion(); });
}
uint16_t ZK_CALL ZKU_GetMemorySize() {
    return guardedValue<uint16_t>(0, [] { return dsp::GetMemorySize(); });
}
void ZK_CALL ZKU_GetMemorySizeEx(BSTR* result) {
    textEntry(result, [] { return dsp::GetMemorySizeEx(); });
}

void ZK_CALL ZKU_GetDataBlockStr(BSTR* result, BSTR sVID, BSTR sPWD, uint16_t Start,
                                 uint16_t DataLen) {
    textEntry(result, [&] { return dsp::GetDataBlockStr(in(sVID), in(sPWD), Start, DataLen); });
}

void ZK_CALL ZKU_SetDataBlockStr(BSTR sVID, BSTR sPWD, uint16_t Start, uint16_t DataLen,
                                 BSTR DataBlockStr, BSTR defChar) {
    guarded([&] {
        dsp::SetDataBlockStr(in(sVID), in(sPWD), Start, DataLen, in(DataBlockStr), in(defChar));
    });
}

void ZK_CALL ZKU_GetDataHexBlock(BSTR* result, BSTR sVID, BSTR sPWD, uint16_t Start,
                                 uint16_t DataLen) {
    textEntry(result, [&] { return dsp::GetDataHexBlock(in(sVID), in(sPWD), Start, DataLen); });
}

void ZK_CALL ZKU_SetDataHexBlock(BSTR sVID, BSTR sPWD, uint16_t Start, uint16_t DataLen,
                                 BSTR DataHEXBlock) {
    guarded([&] { dsp::SetDataHexBlock(in(sVID), in(sPWD), Start, DataLen, in(DataHEXBlock)); });
}

uint8_t ZK_CALL ZKU_GetDataByte(BSTR sVID, BSTR sPWD, uint16_t Address) {
    return guardedValue<uint8_t>(0xFF,
                                 [&] { return dsp::GetDataByte(in(sVID), in(sPWD), Address); });
}

void ZK_CALL ZKU_SetDataByte(BSTR sVID, BSTR sPWD, uint16_t Address, uint8_t DataByte) {
    guarded([&] { dsp::SetDataByte(in(sVID), in(sPWD), Address, DataByte); });
}

void ZK_CALL ZKU_GetDataChar(BSTR* result, BSTR sVID, BSTR sPWD, uint16_t Index) {
    textEntry(result, [&] { return dsp::GetDataChar(in(sVID), in(sPWD), Index); });
}

void ZK_CALL ZKU_SetDataChar(BSTR sVID, BSTR sPWD, uint16_t Index, BSTR DataChar) {
    guarded([&] { dsp::SetDataChar(in(sVID), in(sPWD), Index, in(DataChar)); });
}

void ZK_CALL ZKU_GetEncryption(BSTR* result, BSTR sVID, BSTR sPWD, BSTR sPData,
                               uint16_t Repetition) {
    textEntry(result,
              [&] { return dsp::GetEncryption(in(sVID), in(sPWD), in(sPData), Repetition); });
}

void ZK_CALL ZKU_GetDecryption(BSTR* result, BSTR sVID, BSTR sPWD, BSTR sCData,
                               uint16_t Repetition) {
    textEntry(result,
              [&] { return dsp::GetDecryption(in(sVID), in(sPWD), in(sCData), Repetition); });
}

void ZK_CALL ZKU_SetUserPWD(BSTR sOUPWD, BSTR sUPWD) {
    guarded([&] { dsp::SetUserPWD(in(sOUPWD), in(sUPWD)); });
}

void ZK_CALL ZKU_SetUserKEY(BSTR sUPWD, BSTR sNKEY) {
    guarded([&] { dsp::SetUserKEY(in(sUPWD), in(sNKEY)); });
}

void ZK_CALL ZKU_RSAEncrypt(BSTR* result, int32_t KeyType, BSTR sPData, BSTR sUPWD, BSTR sKey) {
    textEntry(result, [&] { return dsp::RSAEncrypt(KeyType, in(sPData), in(sUPWD), in(sKey)); });
}

void ZK_CALL ZKU_RSADecrypt(BSTR* result, int32_t KeyType, BSTR sCData, BSTR sUPWD, BSTR sKey) {
    textEntry(result, [&] { return dsp::RSADecrypt(KeyType, in(sCData), in(sUPWD), in(sKey)); });
}

void ZK_CALL ZKU_GetPublicKey(BSTR* result, BSTR SerialNo, BSTR ConsoleURL) {
    textEntry(result, [&] { return dsp::GetPublicKey(in(SerialNo), in(ConsoleURL)); });
}

void ZK_CALL ZKU_GetHashStr(BSTR* result, int32_t HashType, BSTR sPData) {
    textEntry(result, [&] { return dsp::GetHashStr(HashType, in(sPData)); });
}

void ZK_CALL ZKU_GetSignature(BSTR* result, BSTR sUPWD, BSTR sPData, int32_t HashType,
                              BSTR sPrivateKey) {
    textEntry(result,
              [&] { return dsp::GetSignature(in(sUPWD), in(sPData), HashType, in(sPrivateKey)); });
}

void ZK_CALL ZKU_VerifySignature(int32_t HashType, BSTR sPData, BSTR sSignature, BSTR sPublicKey) {
    guarded([&] { dsp::VerifySignature(HashType, in(sPData), in(sSignature), in(sPublicKey)); });
}

void ZK_CALL ZKU_SetRSA(BSTR* result, BSTR sUPWD, int32_t KeyLength) {
    textEntry(result, [&] { return dsp::SetRSA(in(sUPWD), KeyLength); });
}

void ZK_CALL ZKU_DecodePublicKey(BSTR* result, BSTR sKey, BSTR* N, BSTR* D) {
    if (!result || !N || !D) {
        setErrNo(err::InvalidParameters);
        return;
    }
    guarded([&] {
        const dsp::DecodedKey key = dsp::DecodePublicKey(in(sKey));
        if (key.error == err::Ok) {  // on a failure N and D keep what they held
            store(N, key.n);
            store(D, key.d);
        }
        store(result, key.der);
    });
}

// The conversions neither read nor write the error number (beyond refusing a NULL result pointer);
// the conversion error of the two decimal readers gives an empty text.
void ZK_CALL ZKU_ConvStringToDelimiteredString(BSTR* result, BSTR strCnv, uint16_t ALen,
                                               BSTR DSep) {
    textEntry(result,
              [&] { return zerda::ConvStringToDelimiteredString(in(strCnv), ALen, in(DSep)); });
}

void ZK_CALL ZKU_ConvDelimiteredStringToString(BSTR* result, BSTR strDCnv, uint16_t ALen,
                                               BSTR DSep) {
    textEntry(result, [&] {
        return zerda::ConvDelimiteredStringToString(in(strDCnv), ALen, in(DSep)).value_or(u"");
    });
}

void ZK_CALL ZKU_ConvStringToHEXString(BSTR* result, BSTR strCnv, uint16_t ALen, BSTR HSep) {
    textEntry(result, [&] { return zerda::ConvStringToHEXString(in(strCnv), ALen, in(HSep)); });
}

void ZK_CALL ZKU_ConvHEXStringToString(BSTR* result, BSTR strHCnv, uint16_t ALen) {
    textEntry(result, [&] { return zerda::ConvHEXStringToString(in(strHCnv), ALen); });
}

void ZK_CALL ZKU_ConvDelimiteredStringToHexString(BSTR* result, BSTR strDCnv, uint16_t ALen,
                                                  BSTR DSep, BSTR HSep) {
    textEntry(result, [&] {
        return zerda::ConvDelimiteredStringToHexString(in(strDCnv), ALen, in(DSep), in(HSep))
            .value_or(u"");
    });
}

void ZK_CALL ZKU_ConvHexStringToDelimiteredString(BSTR* result, BSTR strHCnv, uint16_t ALen,
                                                  BSTR DSep) {
    textEntry(result,
              [&] { return zerda::ConvHexStringToDelimiteredString(in(strHCnv), ALen, in(DSep)); });
}

}  // extern "C"
