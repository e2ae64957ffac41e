/*
 * Builds and sends the programming tool's administrator commands to the selected token. Each
 * public operation gives devices::runTokenCommand three things: a frame that requires a selected
 * token, a check that parses the dotted credentials into fixed arrays, and a body that fills one
 * or more packets and transacts them. The arrays are captured by reference, so the body reads what
 * the check has just parsed. Status queries all go through ReadStatusWord, and CheckStatusBit puts
 * the error number back as it found it.
 */
#include "builder/model/clsBuilderAPI.h"

#include <algorithm>
#include <functional>

#include "core/crypto/ZerdaTokenUnitRSA.h"
#include "core/devices/CommandFrame.h"
#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"
#include "wire/PacketProtocol.h"

namespace zerda::builder {
namespace {

using devices::TokenChannel;
using wire::Packet;
namespace cmd = wire::cmd;
namespace field = wire::field;

using Vid = std::array<uint8_t, 4>;
using Block = std::array<uint8_t, 16>;

// RemoveRSAKeys clears 2 parts times 8 slots, which is KeySlot values 0 to 15.
constexpr int kRsaSlotsPerPart = 8;

devices::FrameOptions adminFrame() {
    devices::FrameOptions options;
    // With this set, every command built here needs a selected token.
    options.requireSelection = true;
    return options;
}

// A request carrying the administrator's VID and password.
Packet credentialRequest(uint8_t reportId, uint8_t command, const Vid& vid, const Block& pwd) {
    // The VID's 4 bytes and the password's 16 bytes go in at their fixed offsets on top of the
    // request header that TokenChannel::request built.
    Packet p = TokenChannel::request(reportId, command);
    std::copy(vid.begin(), vid.end(), p.begin() + field::Vid);
    std::copy(pwd.begin(), pwd.end(), p.begin() + field::Password);
    return p;
}

// One command with the administrator's credentials and an optional second 16-byte value.
void adminCommand(uint8_t reportId, uint8_t command, std::u16string_view sVID,
                  std::u16string_view sPWD, const std::function<bool()>& check = {},
                  std::u16string_view second = {}) {
    Vid vid{};
    Block pwd{}, value{};
    devices::runTokenCommand(
        adminFrame(),
        [&] {
            // The caller's predicate runs before any parsing, so a rejected argument such as a bad
            // level fails the check before a credential is converted.
            return (!check || check()) && DottedToBytes(sVID, vid) && DottedToBytes(sPWD, pwd) &&
                   DottedToBytes(second, value);
        },
        [&](TokenChannel& token) {
            Packet p = credentialRequest(reportId, command, vid, pwd);
            // value is zero-initialised and is filled only by the check's parse of second.
            std::copy(value.begin(), value.end(), p.begin() + field::Second);
            token.transact(p, 1);
        });
}

bool validLength(size_t digits) {
    // These are the hexadecimal digit counts of 32, 64 and 128 bytes, which are keys of 256, 512
    // and 1024 bits.
    return digits == 64 || digits == 128 || digits == 256;
}

bool validRecord(const PartitionRecord& r) {
    // A size of 0 is accepted as an unused partition; any other size must lie within
    // kSizeCode8..kSizeCodeEnd.
    const bool size = r.size == 0 || (r.size >= kSizeCode8 && r.size <= kSizeCodeEnd);
    auto level = [](int16_t v) { return v >= kLevelEveryone && v <= kLevelEndUser; };
    return size && level(r.reader) && level(r.writer);
}

// This is the inverse of the packing in WritePartitionTable: the low nibble is the size, bits 4-5
// the reader and bits 6-7 the writer. For example 0x93 decodes to size 3, reader 1 and writer 2.
PartitionRecord fromWireByte(uint8_t b) {
    return {static_cast<int16_t>(b & 0x0F), static_cast<int16_t>((b >> 4) & 3),
            static_cast<int16_t>((b >> 6) & 3)};
}

}  // namespace

void SetLevelPassword(std::u16string_view sVID, std::u16string_view sAdminPWD,
                      std::u16string_view sNewPWD, int level) {
    // Any level other than 1 selects the developer command here, but the check below refuses every
    // level except 1 and 2 before a packet is built.
    const uint8_t command = level == 1 ? cmd::SetAdminPWD : cmd::SetDeveloperPWD;
    adminCommand(
        4, command, sVID, sAdminPWD, [level] { return level == 1 || level == 2; }, sNewPWD);
}

void SetAdminPassword(const TokenConfig& c) {
    // CPWD authorises the change and APWD is the new value.
    SetLevelPassword(c.VID, c.CPWD, c.APWD, 1);
}

void SetDeveloperPassword(const TokenConfig& c) {
    SetLevelPassword(c.VID, c.CPWD, c.DPWD, 2);
}

void ResetToken(std::u16string_view sVID, std::u16string_view sPWD) {
    adminCommand(3, cmd::ResetDevice, sVID, sPWD);
}

void EnableToken(std::u16string_view sVID, std::u16string_view sPWD) {
    adminCommand(3, cmd::EnableDevice, sVID, sPWD);
}

void ResetUserPIN(std::u16string_view sVID, std::u16string_view sPWD) {
    adminCommand(4, cmd::SetUserPWD, sVID, sPWD);  // the new PIN field stays zero
}

void WritePartitionTable(std::u16string_view sVID, std::u16string_view sPWD,
                         const std::array<PartitionRecord, 5>& partitions) {
    Vid vid{};
    Block pwd{};
    devices::runTokenCommand(
        adminFrame(),
        [&] {
            // All five records are validated before the credentials are parsed, so a single bad
            // record stops the whole table from being sent.
            return std::all_of(partitions.begin(), partitions.end(), validRecord) &&
                   DottedToBytes(sVID, vid) && DottedToBytes(sPWD, pwd);
        },
        [&](TokenChannel& token) {
            Packet p = credentialRequest(3, cmd::SetDataPermissions, vid, pwd);
            for (size_t k = 0; k < partitions.size(); ++k) {
                const PartitionRecord& r = partitions[k];
                // For example writer 2, reader 1 and size 3 give 128 + 16 + 3 = 147 (0x93) in byte
                // Permissions + k.
                p[field::Permissions + k] =
                    static_cast<uint8_t>(r.writer * 64 + r.reader * 16 + r.size);
            }
            token.transact(p, 1);
        });
}

void WritePartitionTable(const TokenConfig& c) {
    WritePartitionTable(c.VID, c.CPWD, c.Partition);
}

std::optional<std::array<PartitionRecord, 2>> ReadPartitionTable() {
    std::optional<std::array<PartitionRecord, 2>> result;
    devices::runTokenCommand(adminFrame(), [&](TokenChannel& token) {
        Packet p = TokenChannel::request(1, cmd::GetDataPermissions);
        // transact replaces p with the reply. On failure result stays empty.
        if (!token.transact(p, 2)) return;
        // Only partitions 1 and 2 are decoded, from reply bytes 2 and 3.
        result = std::array<PartitionRecord, 2>{fromWireByte(p[2]), fromWireByte(p[3])};
    });
    // A value is returned only when the frame ended with no error, even if result was filled.
    if (errNo() != err::Ok) return std::nullopt;
    return result;
}

void WriteRSAPart(std::u16string_view sVID, std::u16string_view sPWD, int part,
                  std::string_view text) {
    Vid vid{};
    Block pwd{};
    devices::runTokenCommand(
        adminFrame(),
        [&] {
            if (part < 1 || part > 3) return false;
            if (!validLength(text.size())) {
                // The specific length error is set before returning false, so it is what the
                // caller sees.
                setErrNo(err::InvalidRsaKeyLength);
                return false;
            }
            return DottedToBytes(sVID, vid) && DottedToBytes(sPWD, pwd);
        },
        [&](TokenChannel& token) {
            // Ok is set only after every chunk of the part is written; otherwise the error left by
            // the write stands.
            if (tokenunit::writeKeyPartChunks(token, vid, pwd, part, text)) setErrNo(err::Ok);
        });
}

void WriteRSAKeyPair(std::u16string_view sVID, std::u16string_view sPWD,
                     const std::array<std::string, 3>& parts) {
    Vid vid{};
    Block pwd{};
    devices::runTokenCommand(
        adminFrame(),
        [&] {
            // The length of the first part is the reference that the other two must match.
            const size_t length = parts[0].size();
            const bool same = std::all_of(parts.begin(), parts.end(),
                                          [&](const std::string& t) { return t.size() == length; });
            if (!same || !validLength(length)) {
                setErrNo(err::InvalidRsaKeyLength);
                return false;
            }
            return DottedToBytes(sVID, vid) && DottedToBytes(sPWD, pwd);
        },
        [&](TokenChannel& token) {
            for (int part = 1; part <= 3; ++part) {
                const std::string& text = parts[static_cast<size_t>(part - 1)];
                // The first part that fails ends the loop, and any parts already written stay on
                // the token.
                if (!tokenunit::writeKeyPartChunks(token, vid, pwd, part, text)) return;
            }
            setErrNo(err::Ok);
        });
}

void GenerateRSAKeys(const TokenConfig& c) {
    const int length = rsaKeyBytes(c.RSAKeyLen);
    // rsaKeyBytes returns 0 for a RSAKeyLen code it does not know.
    if (length == 0) {
        setErrNo(err::InvalidRsaKeyLength);
        return;
    }
    const auto parts = tokenunit::generateKeyPartTexts(length);
    if (!parts) {
        setErrNo(err::Unknown);
        return;
    }
    WriteRSAKeyPair(c.VID, c.CPWD, *parts);
}

void RemoveRSAKeys(std::u16string_view sVID, std::u16string_view sPWD) {
    Vid vid{};
    Block pwd{};
    devices::runTokenCommand(
        adminFrame(), [&] { return DottedToBytes(sVID, vid) && DottedToBytes(sPWD, pwd); },
        [&](TokenChannel& token) {
            for (int slot = 0; slot < 2 * kRsaSlotsPerPart; ++slot) {
                // A fresh request is built for each slot because transact overwrites p with the
                // reply.
                Packet p = credentialRequest(4, cmd::SetRSAKey, vid, pwd);
                p[field::KeySlot] = static_cast<uint8_t>(slot);
                if (!token.transact(p, 1)) return;
            }
            setErrNo(err::Ok);
        });
}

std::optional<uint16_t> ReadStatusWord() {
    std::optional<uint16_t> word;
    devices::runTokenCommand(adminFrame(), [&](TokenChannel& token) {
        Packet p = TokenChannel::request(1, cmd::GetDeviceInfo);
        // The status word is read from the reply at field::StatusWord.
        if (token.transact(p, 2)) word = wire::get16(p, field::StatusWord);
    });
    if (errNo() != err::Ok) return std::nullopt;
    return word;
}

void QueryStatusFlag(uint16_t mask) {
    const auto word = ReadStatusWord();
    // When the read fails, the error it left is kept.
    if (word) setErrNo((*word & mask) != 0 ? err::CodeIsSet : err::CodeIsNotSet);
}

bool CheckStatusBit(uint16_t mask) {
    // The error number is saved and restored so that probing a bit never changes the caller's
    // error state.
    const uint8_t before = errNo();
    const auto word = ReadStatusWord();
    setErrNo(before);
    return word && (*word & mask) != 0;
}

}  // namespace zerda::builder
