// The ZK_ family: each function calls the "_" entry of the same name, stores its result into the
// caller's out-parameter and returns the outcome of that call (the conversions return 0): the
// calling thread's own error number, which other threads' calls never change. ZK_Get_ErrNo
// returns the process-wide number. A NULL out-parameter is refused with error 2 before anything
// runs (the descriptions, which never change the error number, return it unchanged).
#include "LZerdaToken.h"
#include "core/devices/ErrorTable.h"

namespace {

uint16_t errNo16() {
    return zerda::errNo();
}

// Sets the error number as well as returning it, so the error number read afterwards agrees with
// this refusal rather than with an earlier call.
uint16_t refuse() {
    zerda::setErrNo(zerda::err::InvalidParameters);
    return zerda::err::InvalidParameters;
}

// Runs a "_" entry with a text result into the caller's variable and returns the error number.
template <typename F>
uint16_t text(BSTR* out, F&& call) {
    // Checked here so that the "_" entry is not called at all for a NULL out-parameter.
    if (!out) return refuse();
    call(out);
    return errNo16();
}

// The same for the conversions, which always report success.
template <typename F>
uint16_t conversion(BSTR* out, F&& call) {
    if (!out) return refuse();
    call(out);
    // Returns 0 instead of reading the error number: the conversion does not set it on success, so
    // errNo16 could still report an earlier call's failure.
    return 0;
}

}  // namespace

extern "C" {

// When no registry exists, the "_" entry installs the process services before init, so the number
// returned is the outcome of that whole sequence.
uint16_t ZK_CALL ZK_init(void) {
    ZKU_init();
    return errNo16();
}
uint16_t ZK_CALL ZK_finish(void) {
    ZKU_finish();
    return errNo16();
}
uint16_t ZK_CALL ZK_SelectDevice(BSTR SerialNo) {
    ZKU_SelectDevice(SerialNo);
    return errNo16();
}
// Returns only the error number the "_" entry leaves: DeviceNotFound when no registry exists,
// before ZK_init or after ZK_finish.
uint16_t ZK_CALL ZK_GetFirstDevice(void) {
    ZKU_GetFirstDevice();
    return errNo16();
}
uint16_t ZK_CALL ZK_GetNextDevice(void) {
    ZKU_GetNextDevice();
    return errNo16();
}

// *Count is written even on failure. The "_" entry yields 0 without a registry or when its command
// throws, so before ZK_init this stores 0 and returns DeviceNotFound.
uint16_t ZK_CALL ZK_GetDeviceCount(int32_t* Count) {
    if (!Count) return refuse();
    *Count = ZKU_GetDeviceCount();
    return errNo16();
}

// Not routed through errNo16: it widens the "_" entry's 8-bit process-wide number and never
// refuses or sets anything.
uint16_t ZK_CALL ZK_Get_ErrNo(void) {
    return ZKU_Get_ErrNo();
}
// Called directly rather than through text(), so a NULL Text is not refused and sets no error. The
// description is of the process-wide number, while the value returned comes from errNo16.
uint16_t ZK_CALL ZK_Get_ErrDescr(BSTR* Text) {
    ZKU_Get_ErrDescr(Text);
    return errNo16();
}
uint16_t ZK_CALL ZK_Get_ErrDescrFA(BSTR* Text) {
    ZKU_Get_ErrDescrFA(Text);
    return errNo16();
}
uint16_t ZK_CALL ZK_Get_CurrDevName(BSTR* Text) {
    return text(Text, [](BSTR* t) { ZKU_Get_CurrDevName(t); });
}
uint16_t ZK_CALL ZK_Get_CurrDevVer(BSTR* Text) {
    return text(Text, [](BSTR* t) { ZKU_Get_CurrDevVer(t); });
}
uint16_t ZK_CALL ZK_Get_CurrDevSerial(BSTR* Text) {
    return text(Text, [](BSTR* t) { ZKU_Get_CurrDevSerial(t); });
}
uint16_t ZK_CALL ZK_Get_SelectedDevName(BSTR* Text) {
    return text(Text, [](BSTR* t) { ZKU_Get_SelectedDevName(t); });
}
uint16_t ZK_CALL ZK_Get_SelectedDevVer(BSTR* Text) {
    return text(Text, [](BSTR* t) { ZKU_Get_SelectedDevVer(t); });
}
uint16_t ZK_CALL ZK_Get_SelectedDevSerial(BSTR* Text) {
    return text(Text, [](BSTR* t) { ZKU_Get_SelectedDevSerial(t); });
}

// The "_" entry returns nothing, so readiness is reported only through the error number.
uint16_t ZK_CALL ZK_GetDeviceReady(void) {
    ZKU_GetDeviceReady();
    return errNo16();
}
uint16_t ZK_CALL ZK_GetDeviceStatus(void) {
    ZKU_GetDeviceStatus();
    return errNo16();
}
uint16_t ZK_CALL ZK_GetSerial(BSTR* Text) {
    return text(Text, [](BSTR* t) { ZKU_GetSerial(t); });
}
uint16_t ZK_CALL ZK_GetVersion(BSTR* Text) {
    return text(Text, [](BSTR* t) { ZKU_GetVersion(t); });
}

// On an exception the "_" entry yields 0, so *Size becomes 0 alongside the Unknown error.
uint16_t ZK_CALL ZK_GetMemorySize(uint16_t* Size) {
    if (!Size) return refuse();
    *Size = ZKU_GetMemorySize();
    return errNo16();
}

uint16_t ZK_CALL ZK_GetMemorySizeEx(BSTR* Text) {
    return text(Text, [](BSTR* t) { ZKU_GetMemorySizeEx(t); });
}

uint16_t ZK_CALL ZK_GetDataBlockStr(BSTR sVID, BSTR sPWD, uint16_t Start, uint16_t DataLen,
                                    BSTR* Text) {
    // The "_" entries take the result pointer first, so each lambda reorders the arguments.
    // Capturing by reference holds because text() runs the lambda before this function returns.
    return text(Text, [&](BSTR* t) { ZKU_GetDataBlockStr(t, sVID, sPWD, Start, DataLen); });
}

// A write takes no out-parameter, so the pass-through returns the error number the write left.
uint16_t ZK_CALL ZK_SetDataBlockStr(BSTR sVID, BSTR sPWD, uint16_t Start, uint16_t DataLen,
                                    BSTR DataBlockStr, BSTR defChar) {
    ZKU_SetDataBlockStr(sVID, sPWD, Start, DataLen, DataBlockStr, defChar);
    return errNo16();
}

uint16_t ZK_CALL ZK_GetDataHexBlock(BSTR sVID, BSTR sPWD, uint16_t Start, uint16_t DataLen,
                                    BSTR* Text) {
    return text(Text, [&](BSTR* t) { ZKU_GetDataHexBlock(t, sVID, sPWD, Start, DataLen); });
}

uint16_t ZK_CALL ZK_SetDataHexBlock(BSTR sVID, BSTR sPWD, uint16_t Start, uint16_t DataLen,
                                    BSTR DataHEXBlock) {
    ZKU_SetDataHexBlock(sVID, sPWD, Start, DataLen, DataHEXBlock);
    return errNo16();
}

// On an exception *DataByte is set to 0xFF and the Unknown error is returned.
uint16_t ZK_CALL ZK_GetDataByte(BSTR sVID, BSTR sPWD, uint16_t Address, uint8_t* DataByte) {
    if (!DataByte) return refuse();
    *DataByte = ZKU_GetDataByte(sVID, sPWD, Address);
    return errNo16();
}

uint16_t ZK_CALL ZK_SetDataByte(BSTR sVID, BSTR sPWD, uint16_t Address, uint8_t DataByte) {
    ZKU_SetDataByte(sVID, sPWD, Address, DataByte);
    return errNo16();
}

uint16_t ZK_CALL ZK_GetDataChar(BSTR sVID, BSTR sPWD, uint16_t Index, BSTR* Text) {
    return text(Text, [&](BSTR* t) { ZKU_GetDataChar(t, sVID, sPWD, Index); });
}

uint16_t ZK_CALL ZK_SetDataChar(BSTR sVID, BSTR sPWD, uint16_t Index, BSTR DataChar) {
    ZKU_SetDataChar(sVID, sPWD, Index, DataChar);
    return errNo16();
}

uint16_t ZK_CALL ZK_GetEncryption(BSTR sVID, BSTR sPWD, BSTR sPData, uint16_t Repetition,
                                  BSTR* Text) {
    return text(Text, [&](BSTR* t) { ZKU_GetEncryption(t, sVID, sPWD, sPData, Repetition); });
}

uint16_t ZK_CALL ZK_GetDecryption(BSTR sVID, BSTR sPWD, BSTR sCData, uint16_t Repetition,
                                  BSTR* Text) {
    return text(Text, [&](BSTR* t) { ZKU_GetDecryption(t, sVID, sPWD, sCData, Repetition); });
}

uint16_t ZK_CALL ZK_SetUserPWD(BSTR sOUPWD, BSTR sUPWD) {
    ZKU_SetUserPWD(sOUPWD, sUPWD);
    return errNo16();
}
uint16_t ZK_CALL ZK_SetUserKEY(BSTR sUPWD, BSTR sNKEY) {
    ZKU_SetUserKEY(sUPWD, sNKEY);
    return errNo16();
}

uint16_t ZK_CALL ZK_RSAEncrypt(int32_t KeyType, BSTR sPData, BSTR sUPWD, BSTR sKey, BSTR* Text) {
    return text(Text, [&](BSTR* t) { ZKU_RSAEncrypt(t, KeyType, sPData, sUPWD, sKey); });
}

uint16_t ZK_CALL ZK_RSADecrypt(int32_t KeyType, BSTR sCData, BSTR sUPWD, BSTR sKey, BSTR* Text) {
    return text(Text, [&](BSTR* t) { ZKU_RSADecrypt(t, KeyType, sCData, sUPWD, sKey); });
}

uint16_t ZK_CALL ZK_GetPublicKey(BSTR* Text, BSTR SerialNo, BSTR ConsoleURL) {
    return text(Text, [&](BSTR* t) { ZKU_GetPublicKey(t, SerialNo, ConsoleURL); });
}

uint16_t ZK_CALL ZK_GetHashStr(int32_t HashType, BSTR sPData, BSTR* Text) {
    return text(Text, [&](BSTR* t) { ZKU_GetHashStr(t, HashType, sPData); });
}

uint16_t ZK_CALL ZK_GetSignature(BSTR sUPWD, BSTR sPData, int32_t HashType, BSTR sPrivateKey,
                                 BSTR* Text) {
    return text(Text, [&](BSTR* t) { ZKU_GetSignature(t, sUPWD, sPData, HashType, sPrivateKey); });
}

// The verification outcome comes back only as the error number; nothing is stored.
uint16_t ZK_CALL ZK_VerifySignature(int32_t HashType, BSTR sPData, BSTR sSignature,
                                    BSTR sPublicKey) {
    ZKU_VerifySignature(HashType, sPData, sSignature, sPublicKey);
    return errNo16();
}

uint16_t ZK_CALL ZK_SetRSA(BSTR sUPWD, int32_t KeyLength, BSTR* Text) {
    return text(Text, [&](BSTR* t) { ZKU_SetRSA(t, sUPWD, KeyLength); });
}

// All three out-parameters are checked together, so a NULL N or D refuses the call even when Text
// is valid. The "_" entry replaces N and D only when decoding succeeds, while Text is stored in
// both cases.
uint16_t ZK_CALL ZK_DecodePublicKey(BSTR sKey, BSTR* N, BSTR* D, BSTR* Text) {
    if (!N || !D || !Text) return refuse();
    ZKU_DecodePublicKey(Text, sKey, N, D);
    return errNo16();
}

uint16_t ZK_CALL ZK_ConvStringToDelimiteredString(BSTR strCnv, BSTR* Text, uint16_t ALen,
                                                  BSTR DSep) {
    return conversion(Text,
                      [&](BSTR* t) { ZKU_ConvStringToDelimiteredString(t, strCnv, ALen, DSep); });
}

// An input the decimal reader rejects gives an empty Text, and 0 is still returned.
uint16_t ZK_CALL ZK_ConvDelimiteredStringToString(BSTR strDCnv, BSTR* Text, uint16_t ALen,
                                                  BSTR DSep) {
    return conversion(Text,
                      [&](BSTR* t) { ZKU_ConvDelimiteredStringToString(t, strDCnv, ALen, DSep); });
}

uint16_t ZK_CALL ZK_ConvStringToHEXString(BSTR strCnv, BSTR* Text, uint16_t ALen, BSTR HSep) {
    return conversion(Text, [&](BSTR* t) { ZKU_ConvStringToHEXString(t, strCnv, ALen, HSep); });
}

uint16_t ZK_CALL ZK_ConvHEXStringToString(BSTR strHCnv, BSTR* Text, uint16_t ALen) {
    return conversion(Text, [&](BSTR* t) { ZKU_ConvHEXStringToString(t, strHCnv, ALen); });
}

uint16_t ZK_CALL ZK_ConvDelimiteredStringToHexString(BSTR strDCnv, BSTR* Text, uint16_t ALen,
                                                     BSTR DSep, BSTR HSep) {
    return conversion(
        Text, [&](BSTR* t) { ZKU_ConvDelimiteredStringToHexString(t, strDCnv, ALen, DSep, HSep); });
}

uint16_t ZK_CALL ZK_ConvHexStringToDelimiteredString(BSTR strHCnv, BSTR* Text, uint16_t ALen,
                                                     BSTR DSep) {
    return conversion(
        Text, [&](BSTR* t) { ZKU_ConvHexStringToDelimiteredString(t, strHCnv, ALen, DSep); });
}

}  // extern "C"
