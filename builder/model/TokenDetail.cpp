/*
 * Holds a token recipe behind accessors that, while the operator-only flag is set, read as neutral
 * values and ignore writes. It converts the partition settings to and from dotted text. Free
 * helpers give the RSA key size in bytes, test a VID for all-zero bytes and build the permission
 * text. Load replaces the whole recipe and flag from an opened file.
 */
#include "builder/model/TokenDetail.h"

#include "core/devices/ConvertorUnit.h"

namespace zerda::builder {
namespace {

std::u16string cut(std::u16string_view text, size_t limit) {
    // substr clamps the length, so shorter texts come back whole.
    return std::u16string(text.substr(0, limit));
}

std::u16string number(int value) {
    return Widen(std::to_string(value));
}

// Decimal value of a dotted item; 0 when it is not a plain number.
int16_t itemValue(const std::u16string& item) {
    // Five digits is the longest accepted. "00012" gives 12, "40000" exceeds 0x7FFF and gives 0,
    // and "123456" is too long and gives 0, as does any non-digit such as "-1".
    if (item.empty() || item.size() > 5) return 0;
    int v = 0;
    for (char16_t c : item) {
        if (c < u'0' || c > u'9') return 0;
        v = v * 10 + (c - u'0');
    }
    return v > 0x7FFF ? 0 : static_cast<int16_t>(v);
}

}  // namespace

int rsaKeyBytes(unsigned rsaKeyLen) {
    switch (rsaKeyLen) {
        case 1:
            return 32;
        case 2:
            return 64;
        case 3:
            return 128;
        default:
            return 0;
    }
}

bool isZeroVid(std::u16string_view vid) {
    std::array<uint8_t, 4> bytes{};
    // The array starts zeroed, so bytes the text does not fill count as zero.
    DottedToBytes(vid, bytes);
    return bytes == std::array<uint8_t, 4>{};
}

std::u16string permissionText(const TokenConfig& config) {
    std::u16string out;
    // With the default partitions this yields "4.2.2.4.2.2".
    for (int k = 0; k < 2; ++k) {
        const PartitionRecord& r = config.Partition[k];
        for (int v : {r.size, r.reader, r.writer}) {
            if (!out.empty()) out += u'.';
            out += number(v);
        }
    }
    return out;
}

void TokenDetail::Reset() {
    // Partitions 3-5 are saved before the record is replaced and put back; then 1 and 2 are set
    // explicitly.
    const std::array<PartitionRecord, 5> partitions = config_.Partition;
    config_ = TokenConfig{};
    config_.Partition = partitions;
    config_.Partition[0] = {kSizeCode16, kLevelDeveloperOrAdmin, kLevelDeveloperOrAdmin};
    config_.Partition[1] = {kSizeCode16, kLevelDeveloperOrAdmin, kLevelDeveloperOrAdmin};
    operatorOnly_ = false;
}

std::u16string TokenDetail::VID() const {
    return operatorOnly_ ? std::u16string(kZeroVid) : config_.VID;
}
std::u16string TokenDetail::CPWD() const {
    return operatorOnly_ ? u"" : config_.CPWD;
}
std::u16string TokenDetail::APWD() const {
    return operatorOnly_ ? u"" : config_.APWD;
}
std::u16string TokenDetail::DPWD() const {
    return operatorOnly_ ? u"" : config_.DPWD;
}
std::u16string TokenDetail::UPWD() const {
    return operatorOnly_ ? u"" : config_.UPWD;
}
uint8_t TokenDetail::UPWDmode() const {
    return operatorOnly_ ? 0 : config_.UPWDmode;
}
uint8_t TokenDetail::UKEYmode() const {
    return operatorOnly_ ? 0 : config_.UKEYmode;
}
uint8_t TokenDetail::RSAKeyLen() const {
    return operatorOnly_ ? 0 : config_.RSAKeyLen;
}

std::u16string TokenDetail::DATA() const {
    // Sixty-four '0' digits, the same length as the hexadecimal DATA field.
    return operatorOnly_ ? std::u16string(64, u'0') : config_.DATA;
}

PartitionRecord TokenDetail::Partition(int k) const {
    // k is 1-based; an out-of-range k gives an all-zero record instead of indexing the array.
    if (operatorOnly_ || k < 1 || k > 5) return {};
    return config_.Partition[static_cast<size_t>(k - 1)];
}

std::u16string TokenDetail::PermissionText() const {
    return operatorOnly_ ? u"" : permissionText(config_);
}

void TokenDetail::SetVID(std::u16string_view value) {
    if (!operatorOnly_) config_.VID = cut(value, kVidMaxLength);
}
void TokenDetail::SetCPWD(std::u16string_view value) {
    if (!operatorOnly_) config_.CPWD = cut(value, kPasswordMaxLength);
}
void TokenDetail::SetAPWD(std::u16string_view value) {
    if (!operatorOnly_) config_.APWD = cut(value, kPasswordMaxLength);
}
void TokenDetail::SetDPWD(std::u16string_view value) {
    if (!operatorOnly_) config_.DPWD = cut(value, kPasswordMaxLength);
}
void TokenDetail::SetUPWD(std::u16string_view value) {
    if (!operatorOnly_) config_.UPWD = cut(value, kPasswordMaxLength);
}
void TokenDetail::SetUPWDmode(uint8_t value) {
    if (!operatorOnly_) config_.UPWDmode = value;
}
void TokenDetail::SetUKEYmode(uint8_t value) {
    if (!operatorOnly_) config_.UKEYmode = value;
}
void TokenDetail::SetDATA(std::u16string_view value) {
    // DATA is stored as given, without the length cut applied to credentials.
    if (!operatorOnly_) config_.DATA = value;
}
void TokenDetail::SetRSAKeyLen(uint8_t value) {
    if (!operatorOnly_) config_.RSAKeyLen = value;
}
void TokenDetail::SetRSAbyUser(bool value) {
    if (!operatorOnly_) config_.RSAbyUser = value;
}

void TokenDetail::SetPartition(int k, const PartitionRecord& record) {
    if (!operatorOnly_ && k >= 1 && k <= 5) config_.Partition[static_cast<size_t>(k - 1)] = record;
}

void TokenDetail::SetPermissionText(std::u16string_view dotted) {
    if (operatorOnly_) return;
    const std::vector<std::u16string> items = SplitDotted(dotted, u'.');
    // Items past the end of the text read as 0, so the six values of permissionText give partition
    // 3 the record 0,0,0.
    auto value = [&](size_t i) -> int16_t { return i < items.size() ? itemValue(items[i]) : 0; };
    // Partition k takes items 3k, 3k+1 and 3k+2 as size, reader and writer.
    for (size_t k = 0; k < 3; ++k) {
        config_.Partition[k] = {value(3 * k), value(3 * k + 1), value(3 * k + 2)};
    }
}

void TokenDetail::SetFilePasswords(std::u16string_view supervisor,
                                   std::u16string_view operatorPwd) {
    // File passwords are stored even while operator-only; Load and Reset leave them and mkey
    // untouched.
    supervisorPassword_ = supervisor;
    operatorPassword_ = operatorPwd;
}

void TokenDetail::ClearFilePasswords() {
    supervisorPassword_.clear();
    operatorPassword_.clear();
}

void TokenDetail::Load(const TokenConfig& config, bool operatorOnly) {
    // Recipe and flag are replaced together; a record loaded operator-only hides its values until
    // Reset or another Load.
    config_ = config;
    operatorOnly_ = operatorOnly;
}

}  // namespace zerda::builder
