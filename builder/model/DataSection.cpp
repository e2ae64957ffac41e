/*
 * Turns the partition table into the block transfers that cover the 32-byte data section and runs
 * them against the token, and works out the partition boundaries and chart slices for the
 * permission page. dataPlan decides each block's offset, length and credentials; writeDataByPlan
 * and readDataByPlan walk that plan in order and stop at the first transfer that leaves an error
 * number. partitionLayout and chartSlices use only size codes and levels and ask no token.
 */
#include "builder/model/DataSection.h"

#include "core/commands/ZerdaTokenUnitData.h"
#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"

namespace zerda::builder {
namespace {

// Bytes of a partition of the size code starting at offset; nullopt for a code that is not 3-5.
std::optional<size_t> partitionBytes(int sizeCode, size_t offset) {
    switch (sizeCode) {
        case kSizeCode8:
            return 8;
        case kSizeCode16:
            return 16;
        case kSizeCodeEnd:
            // The end code takes whatever is left after the earlier partitions.
            return kDataSectionSize - offset;
        default:
            return std::nullopt;
    }
}

const Credentials& endUserOr(const Credentials& admin, const Credentials& user, bool endUser) {
    return endUser ? user : admin;
}

std::u16string number(size_t v) {
    return Widen(std::to_string(v));
}

}  // namespace

std::optional<std::vector<DataSegment>> dataPlan(const PartitionRecord& p1,
                                                 const PartitionRecord& p2, bool write,
                                                 bool strict) {
    std::vector<DataSegment> plan;
    size_t offset = 0;
    for (const PartitionRecord* p : {&p1, &p2}) {
        // A first partition that already fills the section leaves no room for the second.
        if (offset >= kDataSectionSize) break;
        const auto bytes = partitionBytes(p->size, offset);
        if (!bytes) {
            if (strict) return std::nullopt;
            // In non-strict mode the partition is skipped without moving the offset, so the next
            // one starts where it would have started.
            continue;
        }
        const size_t length = std::min(*bytes, kDataSectionSize - offset);
        const int16_t level = write ? p->writer : p->reader;
        plan.push_back({offset, length, level == kLevelEndUser});
        offset += length;
    }
    // Bytes left after the two partitions go to the administrator: a 16-byte and an 8-byte
    // partition give {0,16}, {16,8} and {24,8,administrator}.
    if (offset < kDataSectionSize) plan.push_back({offset, kDataSectionSize - offset, false});
    return plan;
}

bool writeDataByPlan(const std::vector<DataSegment>& plan, std::u16string_view hex,
                     const Credentials& admin, std::u16string_view pin) {
    // The end user is addressed with the zero VID and the typed PIN.
    const Credentials user{std::u16string(kZeroVid), std::u16string(pin)};
    for (const DataSegment& s : plan) {
        const Credentials& c = endUserOr(admin, user, s.endUser);
        const std::u16string_view digits =
            2 * s.offset < hex.size() ? hex.substr(2 * s.offset, 2 * s.length) : u"";
        tokenunit::SetDataHexBlock(c.vid, c.password, static_cast<uint16_t>(s.offset),
                                   static_cast<uint16_t>(s.length), digits);
        if (errNo() != err::Ok) return false;
    }
    return true;
}

std::optional<std::u16string> readDataByPlan(const std::vector<DataSegment>& plan,
                                             const Credentials& admin, std::u16string_view pin) {
    const Credentials user{std::u16string(kZeroVid), std::u16string(pin)};
    std::u16string hex;
    for (const DataSegment& s : plan) {
        const Credentials& c = endUserOr(admin, user, s.endUser);
        const auto part = tokenunit::GetDataHexBlock(
            c.vid, c.password, static_cast<uint16_t>(s.offset), static_cast<uint16_t>(s.length));
        if (!part || errNo() != err::Ok) return std::nullopt;
        // Parts are joined in plan order; because the plan runs contiguously from offset 0, the
        // text is in byte order.
        hex += *part;
    }
    return hex;
}

PartitionLayout partitionLayout(int sizeCode1, int sizeCode2, size_t total) {
    auto bytes = [](int code) -> size_t {
        // Codes from kSizeCode8 to kSizeCodeEnd are 2^code bytes; any other code counts as 0.
        return code >= kSizeCode8 && code <= kSizeCodeEnd ? size_t{1} << code : 0;
    };
    const size_t s1 = bytes(sizeCode1), s2 = bytes(sizeCode2);
    PartitionLayout out;
    out.positions[0] = 0;
    // Codes 3 and 4 with a total of 32 give s1 = 8, s2 = 16, partition3Size = 8 and positions 0,
    // 8, 24 and 32; a first code of 5 gives 32 at once and leaves positions 2 and 3 empty.
    out.partition3Size = s1 + s2 < total ? total - (s1 + s2) : 0;
    if (s1 >= total) {
        out.positions[1] = total;
        return out;
    }
    out.positions[1] = s1;
    if (s1 + s2 >= total) {
        out.positions[2] = total;
        return out;
    }
    out.positions[2] = s1 + s2;
    out.positions[3] = std::min(total, s1 + s2 + out.partition3Size);
    return out;
}

std::vector<ChartSlice> chartSlices(const PartitionLayout& layout,
                                    const std::array<PartitionRecord, 3>& levels) {
    std::vector<ChartSlice> slices;
    for (size_t k = 1; k <= 3; ++k) {
        // Positions fill from the start, so the first empty one marks the end of the partitions.
        if (!layout.positions[k]) break;
        const PartitionRecord& r = levels[k - 1];
        slices.push_back({number(k) + u"(R:" + number(static_cast<size_t>(r.reader)) + u",W:" +
                              number(static_cast<size_t>(r.writer)) + u")",
                          *layout.positions[k] - *layout.positions[k - 1]});
    }
    return slices;
}

}  // namespace zerda::builder
