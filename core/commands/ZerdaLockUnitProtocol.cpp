// The lock's protocol: transactions over the driver channel, session keys, scrambled commands,
// login, presence, flag tests and cipher-buffer chunks.
#include <algorithm>
#include <mutex>

#include "core/commands/ZerdaLockUnit.h"
#include "core/devices/ErrorTable.h"
#include "platform/random.h"
#include "platform/services.h"

namespace zerda::lockunit {
namespace {

// The number of control calls per transaction.
constexpr int kAttempts = 3;

// The session key and the position in its stream, shared by the sub-commands of one command.
// Operations run them under the token lock; the mutex keeps two threads of this process from
// interleaving on them whatever the token lock does within one process.
struct SessionKey {
    // Serialises LockCommand and LockSessionKey so that one command's sub-commands see a
    // consistent key and counter.
    std::mutex mutex;
    std::array<uint8_t, 8> bytes{};
    // Starts at 1 so that counter % length never divides by zero before the first key.
    uint8_t length = 1;
    // Reset only at sub-command 0; it advances by one per scrambled byte.
    uint16_t counter = 0;
};

SessionKey& session() {
    static SessionKey s;
    return s;
}

size_t keyIndex(int i) {
    // Maps the negative indices sendSessionKey passes into 0..7: -1 & 7 is 7.
    return static_cast<size_t>(i & 7);
}

bool sendSessionKey(SessionKey& key, uint8_t length) {
    // The length is checked before any random draw, so an invalid length keeps the old key.
    if (length < 1 || length > 8) return false;
    const uint8_t header = static_cast<uint8_t>((1 + platform::randomBelow(15)) * 16);
    // The key is replaced before anything is sent.
    platform::randomBytes(key.bytes);
    key.length = length;
    const int L = length;
    const auto& k = key.bytes;
    // The key goes out in descending order and wraps. Length 3 sends k[2], k[1], k[0], k[7] first
    // and k[6], k[5], k[4], k[3] second, though only k[0..2] scramble.
    const LockRequest first{static_cast<uint8_t>(header + L),
                            k[keyIndex(L - 1)],
                            k[keyIndex(L - 2)],
                            k[keyIndex(L - 3)],
                            k[keyIndex(L - 4)],
                            0};
    const LockRequest second{static_cast<uint8_t>(header + L + 8),
                             k[keyIndex(L - 5)],
                             k[keyIndex(L - 6)],
                             k[keyIndex(L - 7)],
                             k[keyIndex(L - 8)],
                             0};
    platform::LegacyReplyArea reply;
    if (!LockTransaction(4, first, reply)) return false;
    if (!LockTransaction(4, second, reply)) return false;
    // Only the second reply is judged, by a nonzero length byte.
    return reply[0] != 0;
}

struct FlagName {
    std::u16string_view name;
    uint8_t mask1;
    uint8_t mask2;
};

// Each name sets a single bit in one of the two masks, which go into the first and second
// configuration bytes of the test.
constexpr FlagName kFlags[] = {
    {u"VID", 0x01, 0},          {u"Serial", 0x02, 0},    {u"NET", 0x04, 0},
    {u"PID", 0x08, 0},          {u"PWD", 0x10, 0},       {u"KEY", 0x20, 0},
    {u"UserPWD", 0x40, 0},      {u"MasterPWD", 0x80, 0}, {u"WebCNF", 0, 0x01},
    {u"Unicode", 0, 0x02},      {u"UserKEY", 0, 0x04},   {u"Disable", 0, 0x08},
    {u"Catastrophic", 0, 0x40},
};

uint8_t leave(uint8_t number) {
    setErrNo(number);
    return number;
}

}  // namespace

bool LockTransaction(uint8_t kind, const LockRequest& request, platform::LegacyReplyArea& reply) {
    const auto services = platform::services();
    platform::DriverChannel& channel = *services->driverChannel;
    // Zeroed first so that reply[0] is 0 when the device cannot be opened.
    reply.fill(0);
    if (!channel.open(platform::kLegacyDeviceName)) return false;
    const std::array<uint8_t, platform::kLegacyRequestInput> input{
        request[0], request[1], request[2], request[3], request[4]};
    // The sixth request byte is not sent as input but goes into the output length: kind 2 with
    // request[5] 0x3C gives 0x023C.
    const uint32_t outputLength = kind * 256u + request[5];
    bool ok = false;
    for (int attempt = 0; attempt < kAttempts && !ok; ++attempt) {
        try {
            const auto r =
                channel.control(platform::kLegacyControlCode, input, reply, outputLength);
            // A call that succeeds but returns no bytes counts as failed and is retried.
            ok = r.ok && r.bytesReturned > 0;
        } catch (...) {
            // A faulting call leaves the handle in an unknown state: start over with a fresh one.
            ok = false;
            // No further attempt follows; the reopened handle is closed below.
            channel.close();
            channel.open(platform::kLegacyDeviceName);
            break;
        }
    }
    // Closing here on every path means a transaction never leaves the handle open for the busy
    // checks.
    channel.close();
    return ok;
}

bool LockSessionKey(uint8_t length) {
    SessionKey& key = session();
    std::lock_guard g(key.mutex);
    return sendSessionKey(key, length);
}

bool LockCommand(uint8_t code, uint8_t subCommand, std::span<const uint8_t> values,
                 LockCommandReply& reply) {
    SessionKey& key = session();
    std::lock_guard g(key.mutex);
    // The result of the new key is not checked.
    if (subCommand == 0) {
        key.counter = 0;
        sendSessionKey(key, static_cast<uint8_t>(1 + platform::randomBelow(7)));
    }
    auto value = [&](size_t i) -> uint8_t { return i < values.size() ? values[i] : 0; };
    // Sub-command k carries values 4k..4k+3, so login sub-command 3 carries password bytes 8..11.
    const size_t base = 4u * subCommand;
    // Code 6 with sub-command 2 gives 0x62.
    LockRequest request{6,
                        static_cast<uint8_t>(code * 16 + subCommand),
                        value(base),
                        value(base + 1),
                        value(base + 2),
                        value(base + 3)};
    // All six bytes are scrambled, the sixth included, which changes the output length. With key
    // length 4, sub-command 0 uses key bytes 0,1,2,3,0,1 and sub-command 1 continues with
    // 2,3,0,1,2,3.
    for (auto& b : request) {
        b ^= key.bytes[key.counter % key.length];
        ++key.counter;
    }
    platform::LegacyReplyArea area;
    // A shorter reply still copies four data bytes; past the reply they are 0 because the area was
    // zeroed.
    if (!LockTransaction(2, request, area) || area[0] > 6) return false;
    reply.s = area[1];
    std::copy_n(area.begin() + 2, 4, reply.d.begin());
    return true;
}

std::optional<uint8_t> LockLogin(std::span<const uint8_t, 4> vid,
                                 std::span<const uint8_t, 16> password) {
    // The VID fills values 0..3 and the password 4..19: five sub-commands of four bytes.
    std::array<uint8_t, 20> values{};
    std::copy(vid.begin(), vid.end(), values.begin());
    std::copy(password.begin(), password.end(), values.begin() + 4);
    LockCommandReply reply;
    for (uint8_t k = 0; k < 5; ++k)
        if (!LockCommand(6, k, values, reply)) return std::nullopt;
    // Only the last sub-command's reply decides; its d1 is the level.
    if (reply.s == 0 || reply.d[0] > 3) return std::nullopt;
    return reply.d[0];
}

void LockLogout() {
    const std::array<uint8_t, 4> vid{};
    const std::array<uint8_t, 16> password{};
    LockLogin(vid, password);
}

uint8_t LockPresence() {
    if (platform::services()->driverChannel->isOpen()) return leave(err::Busy);
    setErrNo(err::DeviceNotFound);
    platform::LegacyReplyArea reply;
    if (!LockTransaction(3, LockRequest{}, reply)) return err::DeviceNotFound;
    // A ready reply has length 2, one data byte after the length.
    if (reply[0] != 2) return leave(err::UsbIo);
    return leave(reply[1] == 1 ? err::Ok : err::Busy);
}

uint8_t LockFlagTestHeld(std::u16string_view name) {
    if (platform::services()->driverChannel->isOpen()) return leave(err::Busy);
    const auto flag = std::find_if(std::begin(kFlags), std::end(kFlags),
                                   [&](const FlagName& f) { return f.name == name; });
    // An unknown name is rejected before the presence request, so nothing reaches the lock.
    if (flag == std::end(kFlags)) return leave(err::InvalidParameters);
    if (const uint8_t e = LockPresence(); e != err::Ok) return e;
    setErrNo(err::UsbIo);
    const std::array<uint8_t, 4> values{2, flag->mask1, flag->mask2, 0};
    LockCommandReply reply;
    if (!LockCommand(12, 0, values, reply)) return err::UsbIo;
    if (reply.s == 0) return leave(err::IncorrectParameters);
    // Data byte d1 answers for the masked bit.
    switch (reply.d[0]) {
        case 0:
            return leave(err::CodeIsNotSet);
        case 1:
            return leave(err::CodeIsSet);
        default:
            return leave(err::Unknown);
    }
}

uint8_t LockFlagTest(std::u16string_view name) {
    setErrNo(err::Busy);
    if (platform::services()->driverChannel->isOpen()) return err::Busy;
    platform::TokenLockGuard guard;
    if (!guard.held()) return err::Busy;
    try {
        return LockFlagTestHeld(name);
    } catch (...) {
        return leave(err::Unknown);
    }
}

bool LockChunk(uint8_t direction, uint8_t buffer, uint8_t chunk, LockBlock& block) {
    // The offset within the block is 0, 4, 8 or 12.
    const size_t offset = 4u * (chunk & 3);
    // Reading buffer 1, chunk 2 gives 128 + 8 + 2 = 138 in byte 1.
    LockRequest request{static_cast<uint8_t>(direction == 0 ? 6 : 2),
                        static_cast<uint8_t>(direction * 128 + buffer * 8 + chunk),
                        0,
                        0,
                        0,
                        0};
    // The chunk fills request bytes 2..5, so its last byte also sets the low byte of the output
    // length. A read leaves it at 0, giving 256.
    if (direction == 0) std::copy_n(block.begin() + offset, 4, request.begin() + 2);
    platform::LegacyReplyArea reply;
    if (!LockTransaction(1, request, reply)) return false;
    // A reply of another length leaves the chunk unchanged but still returns true.
    if (direction != 0 && reply[0] == 5) std::copy_n(reply.begin() + 1, 4, block.begin() + offset);
    return true;
}

}  // namespace zerda::lockunit
