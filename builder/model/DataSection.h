// The token's 32-byte data section and its partitions: which bytes each write or read covers and
// with whose credentials (shared by the programming sequence and the data editor), the partition
// boundaries the permission page shows, and its chart slices.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/model/TokenDetail.h"

namespace zerda::builder {

// One block transfer of the plan: `length` bytes from `offset`, with the end user's credentials
// (VID 0.0.0.0 and the PIN) when endUser, else with the administrator's.
struct DataSegment {
    size_t offset = 0;
    size_t length = 0;
    bool endUser = false;
    bool operator==(const DataSegment&) const = default;
};

// The transfers that cover the data section: partition 1 from offset 0, partition 2 after it, and
// the rest with the administrator's credentials. The level that decides the credentials is the
// writer's (write) or the reader's (read). A size code other than 3, 4 or 5 in a partition the
// plan reaches is an incompatible configuration (nullopt) when strict, and a partition of no bytes
// otherwise (a token whose table is not set yet).
std::optional<std::vector<DataSegment>> dataPlan(const PartitionRecord& p1,
                                                 const PartitionRecord& p2, bool write,
                                                 bool strict);

struct Credentials {
    std::u16string vid;
    std::u16string password;
};

// Writes the bytes of the 64-digit hexadecimal text by the plan with SetDataHexBlock; stops at the
// first failing transfer and returns false with its error number left.
bool writeDataByPlan(const std::vector<DataSegment>& plan, std::u16string_view hex,
                     const Credentials& admin, std::u16string_view pin);
// Reads the data section by the plan with GetDataHexBlock: the 64-digit text, or nullopt with the
// error of the first failing transfer.
std::optional<std::u16string> readDataByPlan(const std::vector<DataSegment>& plan,
                                             const Credentials& admin, std::u16string_view pin);

// Boundaries of the partitions on the permission page: position 0 is 0, position k the end of
// partition k, or nullopt ("--") when partition k does not exist.
struct PartitionLayout {
    std::array<std::optional<size_t>, 4> positions;
    size_t partition3Size = 0;
};
// From the size codes of partitions 1 and 2 (3, 4, 5) and the data section size T.
PartitionLayout partitionLayout(int sizeCode1, int sizeCode2, size_t total = kDataSectionSize);

// The slices of the permission chart: "1(R:r,W:w)" with the size of each existing partition.
struct ChartSlice {
    std::u16string label;
    size_t value = 0;
    bool operator==(const ChartSlice&) const = default;
};
std::vector<ChartSlice> chartSlices(const PartitionLayout& layout,
                                    const std::array<PartitionRecord, 3>& levels);

}  // namespace zerda::builder
