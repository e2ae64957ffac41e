// ZWGlobalObj: the members of _clsLocalDevice. Each one presets its text result to empty, calls
// the same entry of the token access core as the library's "_" export and returns S_OK; the
// outcome is read from ErrNo. Only an exception that escapes the core changes the HRESULT, and its
// message becomes the automation error information.
#include <exception>
#include <string>
#include <system_error>

#include "LZerdaToken.h"
#include "ZWGlobalObj.h"
#include "core/devices/ErrorTable.h"
#include "core/devices/ZerdaDevices.h"
#include "platform/bstr.h"

namespace zerda::activex {

namespace {

// Each char becomes the wchar_t with the same value, 0 to 255. ASCII messages pass through
// unchanged, but a two-byte UTF-8 character comes out as two characters.
std::wstring widen(const char* text) {
    std::wstring out;
    for (; *text; ++text) out.push_back(static_cast<unsigned char>(*text));
    return out;
}

// Publishes a failure as the thread's error information: the interface, the ProgID as source and
// the exception's message.
void publishError(const std::wstring& message) {
    ICreateErrorInfo* create = nullptr;
    // If no error object can be created, no error information is set. The caller still gets the
    // failing HRESULT from call.
    if (FAILED(CreateErrorInfo(&create))) return;
    create->SetGUID(IID__clsLocalDevice);
    create->SetSource(const_cast<LPOLESTR>(kProgID));
    create->SetDescription(const_cast<LPOLESTR>(message.c_str()));
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
        // This replaces the thread's current error object. Clients read it with GetErrorInfo after
        // a failing HRESULT, once InterfaceSupportsErrorInfo has returned S_OK for the dual
        // interface.
        SetErrorInfo(0, info);
        info->Release();
    }
    create->Release();
}

// Every member goes through this function. A normal return from body always gives S_OK, so the
// core's outcome reaches the client only through ErrNo and the result arguments.
template <typename F>
HRESULT call(F&& body) {
    try {
        body();
        return S_OK;
    } catch (const std::system_error& e) {
        publishError(widen(e.what()));
        const int code = e.code().value();
        // The code value is treated as a Win32 error. For example, 5 becomes 0x80070005.
        // HRESULT_FROM_WIN32(0) is S_OK, so a zero code is turned into E_UNEXPECTED to keep the
        // member failing.
        return code ? HRESULT_FROM_WIN32(static_cast<DWORD>(code)) : E_UNEXPECTED;
    } catch (const std::exception& e) {
        publishError(widen(e.what()));
        return E_UNEXPECTED;
    } catch (...) {
        publishError(L"Unexpected failure");
        return E_UNEXPECTED;
    }
}

// A member with a text result: the result is empty until the core stores its text.
template <typename F>
HRESULT textCall(BSTR* value, F&& body) {
    // A null out-pointer is rejected before anything runs. Otherwise *value is set to null first,
    // so an exception or a core call that stores nothing leaves the caller a null BSTR, which
    // automation reads as empty text.
    if (!value) return E_POINTER;
    *value = nullptr;
    return call([&] { body(); });
}

// The device list exists only between Init and Finalize; without it the members that read it
// leave error 132 ("No device was selected") and do nothing.
bool haveRegistry() {
    // Members guarded by this check skip the core entirely when it fails. They still return S_OK,
    // with error 132 left in ErrNo.
    if (zerda::devices::registry()) return true;
    zerda::setErrNo(zerda::err::NoDeviceSelected);
    return false;
}

// Only the low 16 bits are kept. For example, 70000 becomes 4464 and -1 becomes 65535.
uint16_t cut16(LONG v) {
    return static_cast<uint16_t>(v);
}

}  // namespace

HRESULT TclsLocalDevice::GetFirstDevice() {
    return call([] {
        if (haveRegistry()) ZKU_GetFirstDevice();
    });
}
HRESULT TclsLocalDevice::GetNextDevice() {
    return call([] {
        if (haveRegistry()) ZKU_GetNextDevice();
    });
}
HRESULT TclsLocalDevice::GetDeviceCount(LONG* Value) {
    if (!Value) return E_POINTER;
    // Without a registry, Value is set to 0 and ErrNo holds 132.
    return call([&] { *Value = haveRegistry() ? ZKU_GetDeviceCount() : 0; });
}
HRESULT TclsLocalDevice::SelectDevice(BSTR SerialNo) {
    return call([&] {
        if (haveRegistry()) ZKU_SelectDevice(SerialNo);
    });
}
HRESULT TclsLocalDevice::GetDeviceReady() {
    // GetDeviceReady and GetDeviceStatus are not guarded by haveRegistry. Whatever ErrNo they
    // leave without a registry comes from the core.
    return call([] { ZKU_GetDeviceReady(); });
}
HRESULT TclsLocalDevice::GetDeviceStatus() {
    return call([] { ZKU_GetDeviceStatus(); });
}
HRESULT TclsLocalDevice::GetSerial(BSTR* Value) {
    return textCall(Value, [&] { ZKU_GetSerial(Value); });
}
HRESULT TclsLocalDevice::GetVersion(BSTR* Value) {
    return textCall(Value, [&] { ZKU_GetVersion(Value); });
}
HRESULT TclsLocalDevice::GetMemorySize(LONG* Value) {
    if (!Value) return E_POINTER;
    // Value is written only when ZKU_GetMemorySize returns normally. If it throws, the caller's
    // value is left as it was.
    return call([&] { *Value = ZKU_GetMemorySize(); });
}
HRESULT TclsLocalDevice::GetMemorySizeEx(BSTR* Value) {
    return textCall(Value, [&] { ZKU_GetMemorySizeEx(Value); });
}

HRESULT TclsLocalDevice::GetDataBlockStr(BSTR sVID, BSTR sPWD, LONG Start, LONG DataLen,
                                         BSTR* Value) {
    // Both Start and DataLen are cut to 16 bits before they reach the core. For example, Start
    // 65536 reads from offset 0.
    return textCall(Value,
                    [&] { ZKU_GetDataBlockStr(Value, sVID, sPWD, cut16(Start), cut16(DataLen)); });
}
HRESULT TclsLocalDevice::SetDataBlockStr(BSTR sVID, BSTR sPWD, LONG Start, LONG DataLen,
                                         BSTR DataBlockStr, BSTR defChar) {
    return call([&] {
        ZKU_SetDataBlockStr(sVID, sPWD, cut16(Start), cut16(DataLen), DataBlockStr, defChar);
    });
}
HRESULT TclsLocalDevice::GetDataChar(BSTR sVID, BSTR sPWD, LONG Index, BSTR* Value) {
    return textCall(Value, [&] { ZKU_GetDataChar(Value, sVID, sPWD, cut16(Index)); });
}
HRESULT TclsLocalDevice::SetDataChar(BSTR sVID, BSTR sPWD, LONG Index, BSTR DataChar) {
    return call([&] { ZKU_SetDataChar(sVID, sPWD, cut16(Index), DataChar); });
}
HRESULT TclsLocalDevice::GetDataByte(BSTR sVID, BSTR sPWD, LONG Address, unsigned char* Value) {
    if (!Value) return E_POINTER;
    // Value is checked here because call only guards BSTR results through textCall.
    return call([&] { *Value = ZKU_GetDataByte(sVID, sPWD, cut16(Address)); });
}
HRESULT TclsLocalDevice::SetDataByte(BSTR sVID, BSTR sPWD, LONG Address, unsigned char DataByte) {
    return call([&] { ZKU_SetDataByte(sVID, sPWD, cut16(Address), DataByte); });
}
HRESULT TclsLocalDevice::GetDataHEXBlock(BSTR sVID, BSTR sPWD, LONG Start, LONG DataLen,
                                         BSTR* Value) {
    return textCall(Value,
                    [&] { ZKU_GetDataHexBlock(Value, sVID, sPWD, cut16(Start), cut16(DataLen)); });
}
HRESULT TclsLocalDevice::SetDataHEXBlock(BSTR sVID, BSTR sPWD, LONG Start, LONG DataLen,
                                         BSTR DataHEXBlock) {
    return call(
        [&] { ZKU_SetDataHexBlock(sVID, sPWD, cut16(Start), cut16(DataLen), DataHEXBlock); });
}
HRESULT TclsLocalDevice::GetDecryption(BSTR sVID, BSTR sPWD, BSTR sCData, LONG Repetition,
                                       BSTR* Value) {
    return textCall(Value,
                    [&] { ZKU_GetDecryption(Value, sVID, sPWD, sCData, cut16(Repetition)); });
}
HRESULT TclsLocalDevice::GetEncryption(BSTR sVID, BSTR sPWD, BSTR sPData, LONG Repetition,
                                       BSTR* Value) {
    return textCall(Value,
                    [&] { ZKU_GetEncryption(Value, sVID, sPWD, sPData, cut16(Repetition)); });
}

HRESULT TclsLocalDevice::RSAEncrypt(LONG KeyType, BSTR sPData, BSTR sUPWD, BSTR sKey, BSTR* Value) {
    // KeyType passes through as a LONG without being cut, unlike the offsets and lengths of the
    // data members.
    return textCall(Value, [&] { ZKU_RSAEncrypt(Value, KeyType, sPData, sUPWD, sKey); });
}
HRESULT TclsLocalDevice::RSADecrypt(LONG KeyType, BSTR sCData, BSTR sUPWD, BSTR sKey, BSTR* Value) {
    return textCall(Value, [&] { ZKU_RSADecrypt(Value, KeyType, sCData, sUPWD, sKey); });
}
HRESULT TclsLocalDevice::GetPublicKey(BSTR SerialNo, BSTR ConsoleURL, BSTR* Value) {
    return textCall(Value, [&] { ZKU_GetPublicKey(Value, SerialNo, ConsoleURL); });
}
HRESULT TclsLocalDevice::GetHashStr(LONG HashType, BSTR sPData, BSTR* Value) {
    return textCall(Value, [&] { ZKU_GetHashStr(Value, HashType, sPData); });
}
HRESULT TclsLocalDevice::GetSignature(BSTR sUPWD, BSTR sPData, LONG HashType, BSTR sPrivateKey,
                                      BSTR* Value) {
    return textCall(Value, [&] { ZKU_GetSignature(Value, sUPWD, sPData, HashType, sPrivateKey); });
}
HRESULT TclsLocalDevice::VerifySignature(LONG HashType, BSTR sPData, BSTR sSignature,
                                         BSTR sPublicKey) {
    return call([&] { ZKU_VerifySignature(HashType, sPData, sSignature, sPublicKey); });
}

HRESULT TclsLocalDevice::ConvStringToDelimiteredString(BSTR strCnv, LONG ALen, BSTR DSep,
                                                       BSTR* Value) {
    return textCall(Value,
                    [&] { ZKU_ConvStringToDelimiteredString(Value, strCnv, cut16(ALen), DSep); });
}
HRESULT TclsLocalDevice::ConvDelimiteredStringToString(BSTR strDCnv, LONG ALen, BSTR DSep,
                                                       BSTR* Value) {
    return textCall(Value,
                    [&] { ZKU_ConvDelimiteredStringToString(Value, strDCnv, cut16(ALen), DSep); });
}
HRESULT TclsLocalDevice::ConvStringToHEXString(BSTR strCnv, LONG ALen, BSTR HSep, BSTR* Value) {
    return textCall(Value, [&] { ZKU_ConvStringToHEXString(Value, strCnv, cut16(ALen), HSep); });
}
HRESULT TclsLocalDevice::ConvHEXStringToString(BSTR strHCnv, LONG ALen, BSTR* Value) {
    return textCall(Value, [&] { ZKU_ConvHEXStringToString(Value, strHCnv, cut16(ALen)); });
}
HRESULT TclsLocalDevice::ConvDelimiteredStringToHEXString(BSTR strDCnv, LONG ALen, BSTR DSep,
                                                          BSTR HSep, BSTR* Value) {
    return textCall(Value, [&] {
        ZKU_ConvDelimiteredStringToHexString(Value, strDCnv, cut16(ALen), DSep, HSep);
    });
}
HRESULT TclsLocalDevice::ConvHEXStringToDelimiteredString(BSTR strHCnv, LONG ALen, BSTR DSep,
                                                          BSTR* Value) {
    return textCall(
        Value, [&] { ZKU_ConvHexStringToDelimiteredString(Value, strHCnv, cut16(ALen), DSep); });
}

HRESULT TclsLocalDevice::get_ErrNo(LONG* Value) {
    if (!Value) return E_POINTER;
    // Every member returns S_OK whenever the core does not throw, so this is where a client finds
    // out whether the last call succeeded.
    return call([&] { *Value = ZKU_Get_ErrNo(); });
}
HRESULT TclsLocalDevice::get_ErrDescr(BSTR* Value) {
    return textCall(Value, [&] { ZKU_Get_ErrDescr(Value); });
}
HRESULT TclsLocalDevice::get_ErrDescrFA(BSTR* Value) {
    return textCall(Value, [&] { ZKU_Get_ErrDescrFA(Value); });
}
HRESULT TclsLocalDevice::SetUserPWD(BSTR sOUPWD, BSTR sUPWD) {
    return call([&] { ZKU_SetUserPWD(sOUPWD, sUPWD); });
}
HRESULT TclsLocalDevice::SetUserKEY(BSTR sUPWD, BSTR sNKEY) {
    return call([&] { ZKU_SetUserKEY(sUPWD, sNKEY); });
}

HRESULT TclsLocalDevice::get_UserPWD(BSTR* Value) {
    return textCall(Value, [&] {
        *Value = platform::allocBstr(userPwd());
        if (!*Value) throw std::bad_alloc();
    });
}
HRESULT TclsLocalDevice::put_UserPWD(BSTR Value) {
    // The text is stored in the process-wide userPwdText, so every clsLocalDevice object in the
    // process sees it.
    return call([&] { setUserPwd(platform::bstrView(Value)); });
}

HRESULT TclsLocalDevice::get_DeviceName(BSTR* Value) {
    return textCall(Value, [&] {
        // These six getters share the same guard: without a registry they leave Value null and
        // ErrNo at 132.
        if (haveRegistry()) ZKU_Get_CurrDevName(Value);
    });
}
HRESULT TclsLocalDevice::get_DeviceVer(BSTR* Value) {
    return textCall(Value, [&] {
        if (haveRegistry()) ZKU_Get_CurrDevVer(Value);
    });
}
HRESULT TclsLocalDevice::get_DeviceSerial(BSTR* Value) {
    return textCall(Value, [&] {
        if (haveRegistry()) ZKU_Get_CurrDevSerial(Value);
    });
}
HRESULT TclsLocalDevice::get_SelectedName(BSTR* Value) {
    return textCall(Value, [&] {
        if (haveRegistry()) ZKU_Get_SelectedDevName(Value);
    });
}
HRESULT TclsLocalDevice::get_SelectedVer(BSTR* Value) {
    return textCall(Value, [&] {
        if (haveRegistry()) ZKU_Get_SelectedDevVer(Value);
    });
}
HRESULT TclsLocalDevice::get_SelectedSerial(BSTR* Value) {
    return textCall(Value, [&] {
        if (haveRegistry()) ZKU_Get_SelectedDevSerial(Value);
    });
}

// Like the library's _init: the process's services (hardware, or the virtual tokens named by
// ZERDA_VIRTUAL_TOKENS) are chosen when the registry is made.
HRESULT TclsLocalDevice::Init() {
    // Init builds the registry. Until Init runs, and again after Finalize, every member that calls
    // haveRegistry does nothing.
    return call([] { ZKU_init(); });
}
HRESULT TclsLocalDevice::SetRSA(BSTR sUPWD, LONG KeyLength, BSTR* Value) {
    return textCall(Value, [&] { ZKU_SetRSA(Value, sUPWD, KeyLength); });
}
HRESULT TclsLocalDevice::DecodePublicKey(BSTR sKey, BSTR* N, BSTR* D, BSTR* Value) {
    // N and D are checked here because textCall checks only Value. Unlike Value, they are not
    // reset to null before the core call.
    if (!N || !D) return E_POINTER;
    return textCall(Value, [&] { ZKU_DecodePublicKey(Value, sKey, N, D); });
}
HRESULT TclsLocalDevice::Finalize() {
    // After this call the registry is gone, so members guarded by haveRegistry report 132 again.
    return call([] { ZKU_finish(); });
}

}  // namespace zerda::activex
