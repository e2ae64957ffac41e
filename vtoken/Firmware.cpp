/*
 * Emulates the token's firmware one request packet at a time: runFirmware builds a Firmware around
 * the token state, the request and the caller's changed flag, and run puts the report id and
 * dispatch's status byte into the reply. dispatch answers readiness and device info first, then
 * refuses by fault, block or disable state, then routes the command code to a handler. Handlers
 * check the request's VID and password through levelsOf and authorize, which count wrong tries
 * toward disabling and then blocking the token. Data reads and writes take their required levels
 * from the permission table. Each handler that changes the state also sets changed.
 */
#include "vtoken/Firmware.h"

#include <algorithm>
#include <cstring>

#include "vtoken/BlockCipher.h"

namespace zerda::vtoken {
namespace {

using wire::Packet;
namespace cmd = wire::cmd;
namespace field = wire::field;
namespace st = wire::status;

// Credential levels as bits, so that one VID and password may match several.
constexpr unsigned kAdmin = 1;
constexpr unsigned kDeveloper = 2;
constexpr unsigned kEndUser = 4;
constexpr unsigned kAnyLevel = kAdmin | kDeveloper | kEndUser;

bool allZero(const uint8_t* bytes, size_t n) {
    return std::all_of(bytes, bytes + n, [](uint8_t b) { return b == 0; });
}

template <size_t N>
bool equals(const std::array<uint8_t, N>& stored, const Packet& p, size_t at) {
    return std::memcmp(stored.data(), p.data() + at, N) == 0;
}

template <size_t N>
void take(std::array<uint8_t, N>& stored, const Packet& p, size_t at) {
    std::memcpy(stored.data(), p.data() + at, N);
}

class Firmware {
  public:
    // Holds references only: the state is changed in place and changed_ is the caller's flag, so
    // one object serves one request.
    Firmware(TokenState& s, const Packet& rq, bool& changed) : s_(s), rq_(rq), changed_(changed) {}

    FirmwareReply run() {
        // Byte 0 repeats the report id and byte 1 carries dispatch's status; handlers fill the
        // rest of reply_.
        reply_.reportId = replyReportId(rq_);
        reply_.packet[0] = reply_.reportId;
        reply_.packet[1] = dispatch();
        return reply_;
    }

  private:
    uint8_t dispatch() {
        const uint8_t code = rq_[1];
        // DeviceReady is answered in every state but NotReady, where it gets 0x00 instead of its
        // own code; device info also skips the checks below, whose order makes Crashed win over
        // Blocked, Blocked over Busy, and Busy over Disabled.
        if (code == cmd::DeviceReady) return s_.fault == Fault::NotReady ? 0x00 : cmd::DeviceReady;
        if (code == cmd::GetDeviceInfo) return deviceInfo();
        if (s_.fault == Fault::Crashed) return fwstatus::Crashed;
        if (s_.flags & st::Blocked) return fwstatus::Blocked;
        if (s_.fault == Fault::NotReady) return fwstatus::Busy;
        // A disabled token still reports its permissions and accepts EnableDevice and ResetDevice,
        // the admin commands that can clear it.
        if ((s_.flags & st::Disabled) && code != cmd::GetDataPermissions &&
            code != cmd::EnableDevice && code != cmd::ResetDevice) {
            return fwstatus::Disabled;
        }
        switch (code) {
            case cmd::SetAdminPWD:
                return setPassword(s_.adminPwd, st::AdminPwdSet);
            case cmd::SetDeveloperPWD:
                return setPassword(s_.devPwd, st::DeveloperPwdSet);
            case cmd::SetUserKEY:
                return setUserKey();
            case cmd::SetDataPermissions:
                return setPermissions();
            case cmd::ResetDevice:
                return resetDevice();
            case cmd::EnableDevice:
                return enableDevice();
            case cmd::SetUserPWD:
                return setUserPwd();
            case cmd::Encrypt:
                return cipher(true);
            case cmd::Decrypt:
                return cipher(false);
            case cmd::ReadRSAKey:
                return readRsaKey();
            case cmd::SetRSAKey:
                return setRsaKey();
            case cmd::GetDataPermissions:
                return getPermissions();
            case cmd::ReadData:
                return readData();
            case cmd::WriteData:
                return writeData();
            default:
                return fwstatus::Unsupported;
        }
    }

    // --- Credentials ---

    unsigned levelsOf(size_t vidAt, size_t pwdAt) const {
        // One request may match several levels: admin needs the VID and admin password, developer
        // also needs DeveloperPwdSet, and end user needs an all-zero VID and the PIN.
        unsigned levels = 0;
        const bool vidMatches = equals(s_.vid, rq_, vidAt);
        if (vidMatches && equals(s_.adminPwd, rq_, pwdAt)) levels |= kAdmin;
        if (vidMatches && (s_.flags & st::DeveloperPwdSet) && equals(s_.devPwd, rq_, pwdAt)) {
            levels |= kDeveloper;
        }
        if (allZero(rq_.data() + vidAt, 4) && equals(s_.pin, rq_, pwdAt)) levels |= kEndUser;
        return levels;
    }

    void wrongTry() {
        changed_ = true;
        // At kWrongTriesLimit the counter restarts and the token escalates, first to Disabled and,
        // if already Disabled, to Blocked, which dispatch refuses for every command but
        // DeviceReady and GetDeviceInfo.
        if (++s_.wrongTries < kWrongTriesLimit) return;
        s_.wrongTries = 0;
        s_.flags |= (s_.flags & st::Disabled) ? st::Blocked : st::Disabled;
    }

    void rightTry() {
        // changed_ is set only when the counter really moves, so a right try on a clean counter
        // changes nothing to save.
        if (s_.wrongTries != 0) {
            s_.wrongTries = 0;
            changed_ = true;
        }
    }

    // Status of the credentials in the request against the accepted levels; counts wrong tries.
    uint8_t authorize(unsigned accepted, unsigned matched) {
        // Only a request matching no level counts as a wrong try; valid credentials of the wrong
        // level get AccessDenied and leave the counter as it is.
        if (matched == 0) {
            wrongTry();
            return fwstatus::BadCredentials;
        }
        if ((matched & accepted) == 0) return fwstatus::AccessDenied;
        rightTry();
        return wire::kStatusOk;
    }

    uint8_t authorize(unsigned accepted) {
        return authorize(accepted, levelsOf(field::Vid, field::Password));
    }

    // --- Commands ---

    uint8_t deviceInfo() {
        // Status word from byte 2 and memory size from byte 5; byte 4 stays as it was.
        wire::put16(reply_.packet, 2, s_.statusWord());
        wire::put16(reply_.packet, 5, s_.memorySize());
        return wire::kStatusOk;
    }

    uint8_t setPassword(Bytes16& pwd, uint16_t flag) {
        const uint8_t status = authorize(kAdmin);
        if (status != wire::kStatusOk) return status;
        storeSecret(pwd, flag);
        return status;
    }

    // Stores the request's second 16-byte value; its flag is set unless the value is all zero.
    void storeSecret(Bytes16& secret, uint16_t flag) {
        take(secret, rq_, field::Second);
        // Setting the developer password to zeros clears DeveloperPwdSet, after which levelsOf
        // matches no developer.
        if (allZero(secret.data(), secret.size()))
            s_.flags &= static_cast<uint16_t>(~flag);
        else
            s_.flags |= flag;
        changed_ = true;
    }

    uint8_t setUserKey() {
        const uint8_t status = authorize(kEndUser);
        if (status == wire::kStatusOk) storeSecret(s_.userKey, st::UserKeySet);
        return status;
    }

    uint8_t setUserPwd() {
        const unsigned matched = levelsOf(field::Vid, field::Password);
        const uint8_t status = authorize(kEndUser | kAdmin, matched);
        if (status != wire::kStatusOk) return status;
        // When the request matches both levels, the end user path wins and the PIN is replaced
        // with the second value.
        if (matched & kEndUser) {
            storeSecret(s_.pin, st::PinSet);
        } else {  // the administrator clears a forgotten PIN
            s_.pin = {};
            s_.flags &= static_cast<uint16_t>(~st::PinSet);
            changed_ = true;
        }
        return status;
    }

    // Stored as sent; a size code other than 3, 4 or 5 ends the table where it stands.
    uint8_t setPermissions() {
        const uint8_t status = authorize(kAdmin);
        if (status != wire::kStatusOk) return status;
        std::memcpy(s_.permissions.data(), rq_.data() + field::Second, s_.permissions.size());
        changed_ = true;
        return status;
    }

    uint8_t getPermissions() {
        // Only the first two permission bytes are reported, and no credentials are checked.
        reply_.packet[2] = s_.permissions[0];
        reply_.packet[3] = s_.permissions[1];
        return wire::kStatusOk;
    }

    uint8_t resetDevice() {
        const uint8_t status = authorize(kAdmin);
        if (status != wire::kStatusOk) return status;
        s_.resetToFresh();
        changed_ = true;
        return status;
    }

    uint8_t enableDevice() {
        const uint8_t status = authorize(kAdmin);
        if (status != wire::kStatusOk) return status;
        if (s_.flags & st::Disabled) {
            s_.flags &= static_cast<uint16_t>(~st::Disabled);
            changed_ = true;
        }
        return status;
    }

    uint8_t cipher(bool encrypt) {
        // Any level may use the cipher, and it uses the stored userKey whatever UserKeySet says.
        const uint8_t status = authorize(kAnyLevel);
        if (status != wire::kStatusOk) return status;
        Block16 in;
        std::copy_n(rq_.begin() + field::Second, in.size(), in.begin());
        const Block16 out = aes128(encrypt, s_.userKey, in);
        std::copy(out.begin(), out.end(), reply_.packet.begin() + field::ReplyData);
        return status;
    }

    uint8_t readRsaKey() {
        if (s_.rsaKeyBit() == 0) return fwstatus::NoKeyPair;
        const unsigned part = rq_[field::KeyPart];
        const unsigned chunk = rq_[field::KeyChunk];
        // Parts 1-3 read rsa[0..2]; chunk c needs a stored length of at least 16(c+1), so a length
        // of 64 allows chunks 0 to 3. Bad parameters are refused before any credential is counted.
        if (part < 1 || part > 3 || 16 * (chunk + 1) > s_.rsa[part - 1].length) {
            return fwstatus::BadParameter;
        }
        if (part == 1) {  // the private exponent goes only to the holder of the PIN
            // The PIN is taken from the request at the ReplyData offset with no VID check; parts 2
            // and 3 need no credentials.
            if (!equals(s_.pin, rq_, field::ReplyData)) {
                wrongTry();
                return fwstatus::BadCredentials;
            }
            rightTry();
        }
        std::memcpy(reply_.packet.data() + field::ReplyData,
                    s_.rsa[part - 1].bytes.data() + 16 * chunk, 16);
        return wire::kStatusOk;
    }

    uint8_t setRsaKey() {
        const unsigned slot = rq_[field::KeySlot];
        // slot is 8 x part + chunk: slot 19 writes bytes 48-63 of rsa[2]. Parts here run 0-2,
        // unlike readRsaKey's 1-3.
        const unsigned part = slot / 8;
        const unsigned chunk = slot % 8;
        if (part > 2) return fwstatus::BadParameter;
        const unsigned matched = levelsOf(field::Vid, field::Password);
        const uint8_t status = authorize(kAdmin | kEndUser, matched);
        if (status != wire::kStatusOk) return status;
        const bool byAdmin = (matched & kAdmin) != 0;
        // An end user may not overwrite a key pair the administrator wrote while that pair is
        // present.
        if (!byAdmin && s_.rsaByAdmin && s_.rsaKeyBit() != 0) return fwstatus::AdminKeyLocked;
        RsaPart& p = s_.rsa[part];
        // Chunk 0 clears the part, so a part is written from chunk 0 upward; length grows to cover
        // the highest chunk written.
        if (chunk == 0) p = RsaPart{};
        std::memcpy(p.bytes.data() + 16 * chunk, rq_.data() + field::Second, 16);
        p.length = static_cast<uint8_t>(std::max<unsigned>(p.length, 16 * (chunk + 1)));
        // The last writer's level decides the lock for the next write.
        s_.rsaByAdmin = byAdmin;
        changed_ = true;
        return status;
    }

    // Bits (1 << level) of the access levels that the bytes [addr, addr + count) require.
    unsigned requiredLevels(size_t addr, size_t count, bool write) const {
        const size_t end = addr + count;
        const size_t memSize = s_.memory.size();
        unsigned need = 0;
        size_t pos = 0;
        for (uint8_t perm : s_.permissions) {
            // In each permission byte the low nibble is the size code, bits 4-5 the read level and
            // bits 6-7 the write level; partitions follow one another from address 0 and are cut
            // at the end of memory.
            const uint8_t code = perm & 0x0F;
            size_t size = 0;
            if (code == 3)
                size = 8;
            else if (code == 4)
                size = 16;
            else if (code == 5)
                size = memSize - pos;
            else
                break;
            const size_t pend = std::min(pos + size, memSize);
            // With permissions {0x13, 0x05}, [0,8) is read at level 1 and the rest at level 0, so
            // reading 4 bytes at 6 overlaps both and gives need 0b11.
            if (addr < pend && end > pos) need |= 1u << (write ? perm >> 6 : (perm >> 4) & 3);
            pos = pend;
            if (pos >= memSize) break;
        }
        // Bytes past the last partition need level 2.
        if (end > pos && count > 0) need |= 1u << 2;  // outside every partition
        return need;
    }

    // Status of a data access that needs the given levels; level 0 alone checks nothing.
    uint8_t authorizeData(unsigned need) {
        // Each required level narrows the accepted credentials, so need 0b11 from the example
        // above accepts the admin alone.
        if ((need & ~1u) == 0) return wire::kStatusOk;
        unsigned accepted = kAnyLevel;
        if (need & (1u << 1)) accepted &= kAdmin;
        if (need & (1u << 2)) accepted &= kAdmin | kDeveloper;
        if (need & (1u << 3)) accepted &= kEndUser;
        return authorize(accepted);
    }

    uint8_t readData() {
        const size_t addr = wire::get16(rq_, field::Address);
        const size_t count = rq_[field::ReadCount];
        // Range checks come before authorization, so an out-of-range read counts no wrong try; at
        // most 16 bytes move.
        if (count > 16 || addr + count > s_.memory.size()) return fwstatus::BadParameter;
        const uint8_t status = authorizeData(requiredLevels(addr, count, false));
        if (status != wire::kStatusOk) return status;
        std::memcpy(reply_.packet.data() + field::ReplyData, s_.memory.data() + addr, count);
        return status;
    }

    uint8_t writeData() {
        const size_t addr = wire::get16(rq_, field::Address);
        const size_t count = rq_[field::WriteCount];
        // A write takes at most 10 bytes, checked, like a read, before credentials.
        if (count > 10 || addr + count > s_.memory.size()) return fwstatus::BadParameter;
        const uint8_t status = authorizeData(requiredLevels(addr, count, true));
        if (status != wire::kStatusOk) return status;
        uint8_t* dst = s_.memory.data() + addr;
        const uint8_t* src = rq_.data() + field::WriteData;
        // Rewriting identical bytes leaves changed_ unset.
        if (std::memcmp(dst, src, count) != 0) {
            std::memcpy(dst, src, count);
            changed_ = true;
        }
        return status;
    }

    TokenState& s_;
    const Packet& rq_;
    bool& changed_;
    FirmwareReply reply_;
};

}  // namespace

// Report id 2 goes with the commands that answer with data, a read of more than one byte included,
// and 1 with the rest; it comes from the request alone, so a refused command gets the same id.
uint8_t replyReportId(const wire::Packet& request) {
    switch (request[1]) {
        case cmd::Encrypt:
        case cmd::Decrypt:
        case cmd::ReadRSAKey:
        case cmd::GetDataPermissions:
        case cmd::GetDeviceInfo:
            return 2;
        case cmd::ReadData:
            return request[field::ReadCount] == 1 ? 1 : 2;
        default:
            return 1;
    }
}

FirmwareReply runFirmware(TokenState& state, const wire::Packet& request, bool& changed) {
    // A fresh Firmware for each request; it holds references, so state and changed are updated in
    // place and only the reply is returned by value.
    return Firmware(state, request, changed).run();
}

}  // namespace zerda::vtoken
