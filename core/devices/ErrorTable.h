// The process-wide error number and its English and Persian descriptions.
#pragma once

#include <cstdint>
#include <string_view>

namespace zerda {

namespace err {
inline constexpr uint8_t Ok = 0;
inline constexpr uint8_t DeviceNotFound = 1;
inline constexpr uint8_t InvalidParameters = 2;
inline constexpr uint8_t UsbIo = 3;
inline constexpr uint8_t IncorrectParameters = 4;
inline constexpr uint8_t CodeIsSet = 5;
inline constexpr uint8_t CodeIsNotSet = 6;
inline constexpr uint8_t Busy = 8;
inline constexpr uint8_t IncorrectLockVersion = 10;
inline constexpr uint8_t AccessDenied = 11;
inline constexpr uint8_t InvalidVidOrPassword = 12;
inline constexpr uint8_t Disabled = 13;
inline constexpr uint8_t Blocked = 14;
inline constexpr uint8_t Unknown = 16;
inline constexpr uint8_t NotSupported = 17;
inline constexpr uint8_t Hid = 18;
inline constexpr uint8_t Crashed = 19;
inline constexpr uint8_t NotConfiguredForWeb = 53;
inline constexpr uint8_t RsaKeyPairNotAvailable = 60;
inline constexpr uint8_t InvalidHashType = 61;
inline constexpr uint8_t SerialNotValidForCa = 62;
inline constexpr uint8_t InvalidRsaKeyLength = 63;
inline constexpr uint8_t InvalidRsaKeyType = 64;
inline constexpr uint8_t SignatureNotValid = 65;
inline constexpr uint8_t KeyLengthIncompatibleToSigning = 66;
inline constexpr uint8_t ConfigRead = 70;
inline constexpr uint8_t ConfigLoad = 71;
inline constexpr uint8_t ConfigFileType = 72;
inline constexpr uint8_t ConfigEncrypt = 73;
inline constexpr uint8_t ConfigSave = 74;
inline constexpr uint8_t RsaKeySetByAdmin = 131;
inline constexpr uint8_t NoDeviceSelected = 132;
}  // namespace err

// The outcome of the calling thread's last operation (0 before its first): what the operations
// test between their steps and what a ZK_ function returns, never disturbed by other threads.
uint8_t errNo();
// The process-wide error number: the outcome of the last operation of any thread; 0 at load. This
// is what _Get_ErrNo returns and the description functions describe.
uint8_t processErrNo();
// Sets both.
void setErrNo(uint8_t number);

enum class Language { English, Persian };

// The description of an error number; numbers outside the table describe as error 16.
// The views point at static storage.
std::u16string_view errorDescription(uint8_t number, Language language);

// Whether the number has a row of its own in the table.
bool isKnownError(uint8_t number);

}  // namespace zerda
