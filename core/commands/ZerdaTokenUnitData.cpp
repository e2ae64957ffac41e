// Data memory commands of the HID token (ReadData 0x40, WriteData 0x41).
#include "core/commands/ZerdaTokenUnitData.h"

#include <algorithm>
#include <array>
#include <functional>
#include <span>

#include "core/devices/CommandFrame.h"
#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"
#include "platform/TextCodec.h"
#include "platform/codepage.h"
#include "wire/PacketProtocol.h"

namespace zerda::tokenunit {
namespace {

using devices::runTokenCommand;
using devices::TokenChannel;
using wire::Packet;

constexpr size_t kWriteChunk = 10;
constexpr size_t kReadChunk = 16;
constexpr size_t kReadReplyBytes = 16;

// The VID and password of an access level; bytes without a dotted item stay 0.
struct Credentials {
    std::array<uint8_t, 4> vid{};
    std::array<uint8_t, 16> pwd{};
};

devices::ParseStep parseCredentials(std::u16string_view sVID, std::u16string_view sPWD,
                                    Credentials& c) {
    return [sVID, sPWD, &c] { return DottedToBytes(sPWD, c.pwd) && DottedToBytes(sVID, c.vid); };
}

Packet dataRequest(uint8_t reportId, uint8_t command, const Credentials& c, uint16_t address) {
    Packet p = TokenChannel::request(reportId, command);
    std::copy(c.vid.begin(), c.vid.end(), p.begin() + wire::field::Vid);
    std::copy(c.pwd.begin(), c.pwd.end(), p.begin() + wire::field::Password);
    wire::put16(p, wire::field::Address, address);
    return p;
}

// Fills out (count bytes) with the data of the bytes [first, first + count) of a block; false ends
// the command with the error number it leaves.
using BlockBytes = std::function<bool(size_t first, std::span<uint8_t> out)>;

// Writes DataLen bytes from Start, kWriteChunk per packet; prepare() makes the working copy of the
// data once the lock is held. DataLen 0 writes nothing.
void writeBlock(std::u16string_view sVID, std::u16string_view sPWD, uint16_t Start,
                uint16_t DataLen, const std::function<void()>& prepare, const BlockBytes& bytesOf) {
    Credentials c;
    runTokenCommand({}, parseCredentials(sVID, sPWD, c), [&](TokenChannel& token) {
        prepare();
        for (size_t first = 0; first < DataLen; first += kWriteChunk) {
            const size_t count = std::min(kWriteChunk, DataLen - first);
            Packet p =
                dataRequest(4, wire::cmd::WriteData, c, static_cast<uint16_t>(Start + first));
            if (!bytesOf(first, std::span<uint8_t>(p.data() + wire::field::WriteData, count))) {
                return;
            }
            p[wire::field::WriteCount] = static_cast<uint8_t>(count);
            if (!token.transact(p, 1)) return;
        }
        setErrNo(err::Ok);
    });
}

// Reads DataLen bytes from Start, kReadChunk per packet (at least one packet), and returns all
// reply data bytes collected (16 per packet); nullopt when a packet failed.
std::optional<std::string> readBlock(std::u16string_view sVID, std::u16string_view sPWD,
                                     uint16_t Start, uint16_t DataLen) {
    Credentials c;
    std::optional<std::string> result;
    runTokenCommand({}, parseCredentials(sVID, sPWD, c), [&](TokenChannel& token) {
        const size_t packets = DataLen == 0 ? 1 : (DataLen - 1) / kReadChunk + 1;
        std::string collected;
        collected.reserve(packets * kReadReplyBytes);
        for (size_t k = 0; k < packets; ++k) {
            const size_t first = k * kReadChunk;
            Packet p = dataRequest(3, wire::cmd::ReadData, c, static_cast<uint16_t>(Start + first));
            // 16, or what is left for the last packet (0 when DataLen is 0).
            p[wire::field::ReadCount] =
                static_cast<uint8_t>(std::min(kReadChunk, static_cast<size_t>(DataLen) - first));
            if (!token.transact(p, 2)) return;
            collected.append(reinterpret_cast<const char*>(p.data() + wire::field::ReplyData),
                             kReadReplyBytes);
        }
        collected.resize(DataLen);
        result = std::move(collected);
    });
    return result;
}

}  // namespace

void SetDataByte(std::u16string_view sVID, std::u16string_view sPWD, uint16_t Address,
                 uint8_t DataByte) {
    Credentials c;
    runTokenCommand({}, parseCredentials(sVID, sPWD, c), [&](TokenChannel& token) {
        Packet p = dataRequest(4, wire::cmd::WriteData, c, Address);
        p[wire::field::WriteData] = DataByte;
        p[wire::field::WriteCount] = 1;
        token.transact(p, 1);
    });
}

uint8_t GetDataByte(std::u16string_view sVID, std::u16string_view sPWD, uint16_t Address) {
    Credentials c;
    uint8_t result = 0xFF;
    runTokenCommand({}, parseCredentials(sVID, sPWD, c), [&](TokenChannel& token) {
        Packet p = dataRequest(3, wire::cmd::ReadData, c, Address);
        p[wire::field::ReadCount] = 1;
        if (!token.exchange(p, 1)) return;  // error 3, result stays 0xFF
        // The byte counts as read whatever the status says; the status becomes the error number.
        result = p[wire::field::ReplyData];
        token.applyStatus(p);
    });
    return result;
}

void SetDataBlockStr(std::u16string_view sVID, std::u16string_view sPWD, uint16_t Start,
                     uint16_t DataLen, std::u16string_view DataBlockStr,
                     std::u16string_view defChar) {
    std::string bytes;
    writeBlock(
        sVID, sPWD, Start, DataLen,
        [&] {
            std::u16string text(DataBlockStr.substr(0, DataLen));
            text.resize(DataLen, defChar.empty() ? u' ' : defChar.front());
            // Through the same code page the text is read back with, so that it survives a round
            // trip.
            bytes = platform::encodeCodePage(text);
        },
        [&](size_t first, std::span<uint8_t> out) {
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(first), out.size(),
                        out.begin());
            return true;
        });
}

void SetDataHexBlock(std::u16string_view sVID, std::u16string_view sPWD, uint16_t Start,
                     uint16_t DataLen, std::u16string_view DataHEXBlock) {
    std::u16string text;
    writeBlock(
        sVID, sPWD, Start, DataLen,
        [&] {
            text = DataHEXBlock;
            // Missing bytes are "00" each, counted from the whole pairs present.
            if (text.size() < 2 * static_cast<size_t>(DataLen)) {
                for (size_t i = text.size() / 2; i < DataLen; ++i) text.append(u"00");
            }
        },
        [&](size_t first, std::span<uint8_t> out) {
            for (size_t j = 0; j < out.size(); ++j) {
                const size_t at = 2 * (first + j);
                const int v = HexPairValue(text[at], text[at + 1]);
                if (v < 0) {
                    setErrNo(err::InvalidParameters);
                    return false;
                }
                out[j] = static_cast<uint8_t>(v);
            }
            return true;
        });
}

std::optional<std::u16string> GetDataBlockStr(std::u16string_view sVID, std::u16string_view sPWD,
                                              uint16_t Start, uint16_t DataLen) {
    auto bytes = readBlock(sVID, sPWD, Start, DataLen);
    if (!bytes) return std::nullopt;
    return platform::fromCodePage(*bytes);
}

std::optional<std::u16string> GetDataHexBlock(std::u16string_view sVID, std::u16string_view sPWD,
                                              uint16_t Start, uint16_t DataLen) {
    auto bytes = readBlock(sVID, sPWD, Start, DataLen);
    if (!bytes) return std::nullopt;
    return text::hexText<std::u16string>(
        std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
}

}  // namespace zerda::tokenunit
