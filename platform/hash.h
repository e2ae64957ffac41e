// Message digests of the hash service: MD2, MD4, MD5, SHA-1.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zerda::platform {

enum class HashAlgorithm { MD2 = 1, MD4 = 2, MD5 = 3, SHA1 = 4 };

// The digest of the data; nullopt when the hash service failed.
std::optional<std::vector<uint8_t>> digest(HashAlgorithm algorithm, std::span<const uint8_t> data);

}  // namespace zerda::platform
