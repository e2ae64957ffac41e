// TokenDetail: the programming recipe of a token. Filled by the wizard's pages or from a
// configuration file, stored by the save operation, consumed by the programming sequence.
//
// A record opened with the Operator password is operator-only: its read accessors return neutral
// values and its write accessors do nothing, so the recipe can be used to program tokens but is
// neither shown nor changed; config() still gives the real values to the programming sequence.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "builder/model/BuilderText.h"

namespace zerda::builder {

inline constexpr std::u16string_view kZeroVid = u"0.0.0.0";
inline constexpr std::u16string_view kEmptyPin = u"0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0";
inline constexpr std::u16string_view kSpaceData =
    u"2020202020202020202020202020202020202020202020202020202020202020";

inline constexpr size_t kVidMaxLength = 15;
inline constexpr size_t kPasswordMaxLength = 63;
inline constexpr size_t kDataSectionSize = 32;

// Partition size codes: 2 ^ code bytes; 5 runs to the end of the data section.
inline constexpr int16_t kSizeCode8 = 3;
inline constexpr int16_t kSizeCode16 = 4;
inline constexpr int16_t kSizeCodeEnd = 5;

// Access levels of readers and writers.
inline constexpr int16_t kLevelEveryone = 0;
inline constexpr int16_t kLevelAdmin = 1;
inline constexpr int16_t kLevelDeveloperOrAdmin = 2;
inline constexpr int16_t kLevelEndUser = 3;
// Their names, indexed by level.
inline constexpr std::array<TextPair, 4> kLevelNames = {{
    {u"هركس", u"Everyone"},
    {u"فقط مدير", u"Just Administrator"},
    {u"مدير يا برنامه نويس", u"Developer or Admin"},
    {u"فقط كاربر نهايي", u"Just End-User"},
}};

// User PIN modes and user key modes.
inline constexpr uint8_t kPinKeep = 0;
inline constexpr uint8_t kPinReset = 1;
inline constexpr uint8_t kPinSet = 2;
inline constexpr uint8_t kKeyKeep = 0;
inline constexpr uint8_t kKeyRandom = 1;

struct PartitionRecord {
    int16_t size = 0;
    int16_t reader = 0;
    int16_t writer = 0;
    bool operator==(const PartitionRecord&) const = default;
};

// The recipe's values. Credentials are dotted texts (4 values for the VID, 16 for passwords).
struct TokenConfig {
    std::u16string VID{kZeroVid};
    std::u16string CPWD{kEmptyPin};  // the token's current administrator password
    std::u16string APWD{kEmptyPin};  // new administrator password
    std::u16string DPWD{kEmptyPin};  // developer password
    std::u16string UPWD{kEmptyPin};  // end-user PIN
    uint8_t UKEYmode = kKeyKeep;
    uint8_t UPWDmode = kPinKeep;
    std::u16string DATA{kSpaceData};  // 64 hexadecimal digits
    std::array<PartitionRecord, 5> Partition{
        {{kSizeCode16, kLevelDeveloperOrAdmin, kLevelDeveloperOrAdmin},
         {kSizeCode16, kLevelDeveloperOrAdmin, kLevelDeveloperOrAdmin},
         {},
         {},
         {}}};
    uint8_t RSAKeyLen = 0;  // 0 none, 1 256 bits, 2 512 bits, 3 1024 bits
    bool RSAbyUser = false;

    bool operator==(const TokenConfig&) const = default;
};

// Key length in bytes of an RSAKeyLen code (1: 32, 2: 64, 3: 128); 0 for any other code.
int rsaKeyBytes(unsigned rsaKeyLen);

// Whether a VID text stands for 0.0.0.0, however it is written ("000.0.0.0", "...", "").
bool isZeroVid(std::u16string_view vid);

// "size.reader.writer.size.reader.writer" of partitions 1 and 2.
std::u16string permissionText(const TokenConfig& config);

class TokenDetail {
  public:
    TokenDetail() { Reset(); }

    // Back to the defaults: every field above except partitions 3-5, which keep their values;
    // partitions 1 and 2 become size code 4, reader and writer 2; the operator-only flag clears.
    void Reset();

    // --- Read accessors (neutral values while operator-only) ---
    std::u16string VID() const;
    std::u16string CPWD() const;
    std::u16string APWD() const;
    std::u16string DPWD() const;
    std::u16string UPWD() const;
    uint8_t UPWDmode() const;
    uint8_t UKEYmode() const;
    std::u16string DATA() const;
    uint8_t RSAKeyLen() const;
    bool RSAbyUser() const { return config_.RSAbyUser; }
    // Partition k (1..5); zeros while operator-only.
    PartitionRecord Partition(int k) const;
    // Six decimal numbers: size code, reader, writer of partition 1, then of partition 2; empty
    // while operator-only.
    std::u16string PermissionText() const;
    const std::u16string& SupervisorPassword() const { return supervisorPassword_; }
    const std::u16string& OperatorPassword() const { return operatorPassword_; }
    bool OperatorOnly() const { return operatorOnly_; }

    // --- Write accessors (no effect while operator-only); texts are cut to their limits ---
    void SetVID(std::u16string_view value);
    void SetCPWD(std::u16string_view value);
    void SetAPWD(std::u16string_view value);
    void SetDPWD(std::u16string_view value);
    void SetUPWD(std::u16string_view value);
    void SetUPWDmode(uint8_t value);
    void SetUKEYmode(uint8_t value);
    void SetDATA(std::u16string_view value);
    void SetRSAKeyLen(uint8_t value);
    void SetRSAbyUser(bool value);
    void SetPartition(int k, const PartitionRecord& record);
    // Fills partitions 1-3 from the first nine values of a dotted text (size, reader, writer each);
    // values the text does not supply are 0.
    void SetPermissionText(std::u16string_view dotted);

    // The two file passwords kept from the file last opened (cleared when a mode is chosen).
    void SetFilePasswords(std::u16string_view supervisor, std::u16string_view operatorPwd);
    void ClearFilePasswords();

    // --- For the file operations and the programming sequence ---
    const TokenConfig& config() const { return config_; }
    // Replaces the record with an opened file's values.
    void Load(const TokenConfig& config, bool operatorOnly);
    // The MKEY value last read from a file during this run; written back by every save.
    const std::u16string& mkey() const { return mkey_; }
    void setMkey(std::u16string_view value) { mkey_ = value; }

  private:
    TokenConfig config_;
    bool operatorOnly_ = false;
    std::u16string supervisorPassword_;
    std::u16string operatorPassword_;
    std::u16string mkey_;
};

}  // namespace zerda::builder
