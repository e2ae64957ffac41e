// Data memory operations of the legacy lock: bytes, characters, text and hexadecimal blocks.
#include <optional>
#include <stdexcept>
#include <string>

#include "core/commands/ZerdaLockUnit.h"
#include "core/commands/ZerdaLockUnitFrame.h"
#include "core/devices/ConvertorUnit.h"
#include "platform/TextCodec.h"
#include "platform/codepage.h"

namespace zerda::lockunit {

using detail::Gate;
using detail::runFrame;

namespace {

// Command codes of the data-byte write and read. Each is sent as one scrambled command whose
// values are the continuation flag, the address low byte, the address high byte and the data byte.
constexpr uint8_t kWrite = 7;
constexpr uint8_t kRead = 8;

// Failed leaves error 3. Incorrect means status 0 or a refusal for another reason and leaves 4.
// Denied is a refusal with reason 1, and Done is anything else.
enum class Outcome { Failed, Incorrect, Denied, Done };

// One data byte command (error 3 while it runs, then 4); the reply status classified.
Outcome dataCommand(uint8_t code, bool more, uint16_t address, uint8_t data,
                    uint8_t* read = nullptr) {
    // The address goes low byte first: address 0x0123 sends 0x23, then 0x01.
    const auto reply = detail::singleCommand(
        code, {static_cast<uint8_t>(more ? 1 : 0), static_cast<uint8_t>(address & 0xFF),
               static_cast<uint8_t>(address >> 8), data});
    if (!reply) return Outcome::Failed;
    if (reply->s == 0) return Outcome::Incorrect;
    // Only status 2 with reason 1 counts as denied; status 2 with any other reason is treated like
    // status 0.
    if (reply->s == 2) return reply->d[0] == 1 ? Outcome::Denied : Outcome::Incorrect;
    // The byte is taken from d1 only on Done; otherwise *read keeps its value.
    if (read) *read = reply->d[0];
    return Outcome::Done;
}

// Parses the credentials and logs in; false (error 2 or 12 left) when the command cannot go on.
bool parseAndLogin(std::u16string_view sVID, std::u16string_view sPWD) {
    // Set before parsing so that a text that does not parse leaves 2; the login replaces it with
    // 12.
    setErrNo(err::InvalidParameters);
    std::array<uint8_t, 4> vid{};
    std::array<uint8_t, 16> password{};
    // The password is parsed before the VID, and nothing is sent when either fails.
    if (!DottedToBytes(sPWD, password) || !DottedToBytes(sVID, vid)) return false;
    // Data commands accept any level 0..3; only a refused login stops them.
    return detail::login(vid, password, false);
}

uint16_t at(uint16_t start, size_t offset) {
    // The sum wraps at 65536, so start 0xFFFF with offset 1 addresses byte 0.
    return static_cast<uint16_t>(start + offset);
}

// A block write of `units` bytes from start: first a probe write of byte probeByte at
// start + probeOffset, then every byte in order, continuation flag 1 except on the last. The value
// of a byte is computed when it is sent, so a bad value stops the block at that byte. Denied bytes
// do not stop the block; the final error is 11 if any was denied.
template <class ByteAt>
void writeBlock(uint16_t start, size_t units, size_t probeOffset, size_t probeByte, ByteAt byteAt) {
    // Nothing is sent, not even the probe. The wrapped probe offsets that callers compute for a
    // length of 0 are therefore never used.
    if (units == 0) {
        setErrNo(err::Ok);
        return;
    }
    bool denied = false;
    auto send = [&](uint16_t address, bool more, uint8_t value) {
        const Outcome o = dataCommand(kWrite, more, address, value);
        if (o == Outcome::Denied) denied = true;
        // An unexpected answer leaves 4 and stops the block. A failed transaction stops it with
        // the 3 already left.
        if (o == Outcome::Incorrect) setErrNo(err::IncorrectParameters);
        return o == Outcome::Done || o == Outcome::Denied;
    };
    // The probe carries the continuation flag. The loop writes the probe's address again with that
    // address's own byte, so a completed block leaves the loop's values in memory.
    if (!send(at(start, probeOffset), true, byteAt(probeByte))) return;
    for (size_t j = 0; j < units; ++j)
        if (!send(at(start, j), j + 1 < units, byteAt(j))) return;
    // A denial anywhere, the probe included, gives 11, but only once every byte has been sent.
    setErrNo(denied ? err::AccessDenied : err::Ok);
}

// A block read of `units` bytes from start after a probe read at start + probeOffset; onByte(j,
// value) gets each byte in order (nullopt when denied). False when the block stopped early.
template <class OnByte>
void readBlock(uint16_t start, size_t units, size_t probeOffset, OnByte onByte) {
    if (units == 0) {
        setErrNo(err::Ok);
        return;
    }
    bool denied = false;
    auto fetch = [&](uint16_t address, bool more, std::optional<uint8_t>& value) {
        uint8_t b = 0;
        const Outcome o = dataCommand(kRead, more, address, 0, &b);
        if (o == Outcome::Incorrect) setErrNo(err::IncorrectParameters);
        if (o == Outcome::Denied) denied = true;
        value = o == Outcome::Done ? std::optional<uint8_t>(b) : std::nullopt;
        return o == Outcome::Done || o == Outcome::Denied;
    };
    std::optional<uint8_t> value;
    // The probe's value is discarded; onByte sees only the loop's bytes, in order.
    if (!fetch(at(start, probeOffset), true, value)) return;
    for (size_t j = 0; j < units; ++j) {
        // An early stop keeps the bytes already handed to onByte, so callers return a partial
        // result with error 3 or 4.
        if (!fetch(at(start, j), j + 1 < units, value)) return;
        onByte(j, value);
    }
    setErrNo(denied ? err::AccessDenied : err::Ok);
}

}  // namespace

void SetDataByte(std::u16string_view sVID, std::u16string_view sPWD, uint16_t Address,
                 uint8_t DataByte) {
    runFrame(Gate::Presence, [&](bool) {
        if (!parseAndLogin(sVID, sPWD)) return;
        // A single byte goes with continuation flag 0 and no probe.
        const Outcome o = dataCommand(kWrite, false, Address, DataByte);
        if (o == Outcome::Denied) setErrNo(err::AccessDenied);
        if (o == Outcome::Done) setErrNo(err::Ok);
    });
}

uint8_t GetDataByte(std::u16string_view sVID, std::u16string_view sPWD, uint16_t Address) {
    // The result stays 0 on every path but Done, so a stored 0 and a failure read alike; only the
    // error number tells them apart.
    uint8_t result = 0;
    runFrame(Gate::Presence, [&](bool) {
        if (!parseAndLogin(sVID, sPWD)) return;
        uint8_t b = 0;
        const Outcome o = dataCommand(kRead, false, Address, 0, &b);
        if (o == Outcome::Denied) setErrNo(err::AccessDenied);
        if (o == Outcome::Done) {
            result = b;
            setErrNo(err::Ok);
        }
    });
    return result;
}

void SetDataChar(std::u16string_view sVID, std::u16string_view sPWD, uint16_t Index,
                 std::u16string_view DataChar) {
    runFrame(Gate::Charset, [&](bool twoByte) {
        if (!parseAndLogin(sVID, sPWD)) return;
        // This runs after the login, so an empty DataChar still logs in before the out_of_range
        // exception turns into 16.
        const char16_t c = DataChar.at(0);  // an empty DataChar is a failure of the call (16)
        std::array<std::pair<uint16_t, uint8_t>, 2> writes{};
        size_t count = 0;
        if (twoByte) {
            // Index 3 with character 0x0412 writes 0x04 at address 6 and 0x12 at address 7; 2 ×
            // Index wraps at 65536.
            writes[count++] = {static_cast<uint16_t>(2 * Index), static_cast<uint8_t>(c >> 8)};
            writes[count++] = {static_cast<uint16_t>(2 * Index + 1),
                               static_cast<uint8_t>(c & 0xFF)};
        } else {
            // The high byte is dropped: 0x0412 writes 0x12.
            writes[count++] = {Index, static_cast<uint8_t>(c & 0xFF)};
        }
        for (size_t i = 0; i < count; ++i) {
            const Outcome o = dataCommand(kWrite, false, writes[i].first, writes[i].second);
            if (o == Outcome::Denied) setErrNo(err::AccessDenied);
            // Unlike the block writes, the first byte that is not Done ends the call, so a denied
            // high byte leaves the low byte unwritten.
            if (o != Outcome::Done) return;
        }
        setErrNo(err::Ok);
    });
}

std::u16string GetDataChar(std::u16string_view sVID, std::u16string_view sPWD, uint16_t Index) {
    std::u16string result = u".";
    runFrame(Gate::Charset, [&](bool twoByte) {
        if (!parseAndLogin(sVID, sPWD)) return;
        uint8_t high = 0, low = 0;
        Outcome o = Outcome::Done;
        if (twoByte) {
            o = dataCommand(kRead, true, static_cast<uint16_t>(2 * Index), 0, &high);
            if (o == Outcome::Done)
                o = dataCommand(kRead, false, static_cast<uint16_t>(2 * Index + 1), 0, &low);
        } else {
            o = dataCommand(kRead, false, Index, 0, &low);
        }
        if (o == Outcome::Denied) setErrNo(err::AccessDenied);
        if (o != Outcome::Done) return;
        // On a one-byte lock high stays 0, so byte 0xE9 gives U+00E9; on a two-byte lock, 0x04 and
        // 0x12 give U+0412.
        result = std::u16string(1, static_cast<char16_t>(high * 256 + low));
        setErrNo(err::Ok);
    });
    return result;
}

void SetDataBlockStr(std::u16string_view sVID, std::u16string_view sPWD, uint16_t Start,
                     uint16_t DataLen, std::u16string_view DataBlockStr,
                     std::u16string_view defChar) {
    runFrame(Gate::Charset, [&](bool twoByte) {
        std::u16string text(DataBlockStr);
        // Padding happens before the login. A longer text is not cut, but only its first DataLen
        // characters are sent.
        if (text.size() < DataLen) text.resize(DataLen, defChar.empty() ? u' ' : defChar[0]);
        if (!parseAndLogin(sVID, sPWD)) return;
        if (twoByte) {
            const size_t units = 2u * DataLen;
            // The probe writes the low byte of the last character at that character's high-byte
            // address. DataLen 3 gives 6 units, a probe at Start + 4 carrying the low byte of
            // text[2], then bytes Start..Start + 5.
            writeBlock(Start, units, units - 2, units - 1, [&](size_t j) {
                const char16_t c = text[j / 2];
                return static_cast<uint8_t>(j % 2 == 0 ? c >> 8 : c & 0xFF);
            });
        } else {
            writeBlock(Start, DataLen, DataLen - 1u, DataLen - 1u,
                       [&](size_t j) { return static_cast<uint8_t>(text[j] & 0xFF); });
        }
    });
}

std::u16string GetDataBlockStr(std::u16string_view sVID, std::u16string_view sPWD, uint16_t Start,
                               uint16_t DataLen) {
    std::u16string result;
    runFrame(Gate::Charset, [&](bool twoByte) {
        if (!parseAndLogin(sVID, sPWD)) return;
        if (twoByte) {
            const size_t units = 2u * DataLen;
            uint8_t high = 0;
            readBlock(Start, units, units - 2, [&](size_t j, std::optional<uint8_t> b) {
                if (j % 2 == 0) {
                    // A character is added only when its low byte arrives, so a block cut between
                    // the two bytes drops that character.
                    high = b.value_or(0);
                } else {
                    // A denied low byte after a high byte of 0 gives a space.
                    result.push_back(static_cast<char16_t>(high * 256 + b.value_or(0x20)));
                }
            });
        } else {
            readBlock(Start, DataLen, DataLen - 1u, [&](size_t, std::optional<uint8_t> b) {
                result.push_back(b ? platform::codePageChar(*b) : u' ');
            });
        }
    });
    return result;
}

void SetDataHexBlock(std::u16string_view sVID, std::u16string_view sPWD, uint16_t Start,
                     uint16_t DataLen, std::u16string_view DataHEXBlock) {
    runFrame(Gate::Presence, [&](bool) {
        std::u16string hex(DataHEXBlock);
        // Only whole pairs count. "ABC" gives present 1, and for DataLen 3 two "00" are appended,
        // giving the pairs "AB", "C0" and "00".
        const size_t present = hex.size() / 2;
        for (size_t i = present; i < DataLen; ++i) hex += u"00";
        if (!parseAndLogin(sVID, sPWD)) return;
        // The probe evaluates the last pair first, so a bad last pair stops the block before any
        // byte is written.
        writeBlock(Start, DataLen, DataLen - 1u, DataLen - 1u, [&](size_t j) {
            const int v = HexPairValue(hex[2 * j], hex[2 * j + 1]);
            if (v < 0) throw std::invalid_argument("not a hexadecimal pair");
            return static_cast<uint8_t>(v);
        });
    });
}

std::u16string GetDataHexBlock(std::u16string_view sVID, std::u16string_view sPWD, uint16_t Start,
                               uint16_t DataLen) {
    std::u16string result;
    runFrame(Gate::Presence, [&](bool) {
        if (!parseAndLogin(sVID, sPWD)) return;
        readBlock(Start, DataLen, DataLen - 1u, [&](size_t, std::optional<uint8_t> b) {
            if (!b) {
                // A denied byte and a stored 0x20 read alike.
                result += u"20";
                return;
            }
            text::appendHexByte(result, *b);
        });
    });
    return result;
}

}  // namespace zerda::lockunit
