// The automation string allocator with the Windows memory layout:
// [uint32 byte length][UTF-16 units...][NUL], the BSTR pointing at the first unit.
#include <cstdlib>
#include <cstring>

#include "platform/bstr.h"

namespace {

// The length word sits just before the first unit; header steps back to it, which is also the
// block malloc returned.
constexpr size_t kPrefix = sizeof(uint32_t);

uint32_t* header(BSTR bstr) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(bstr) - kPrefix);
}

}  // namespace

extern "C" {

BSTR SysAllocStringLen(const OLECHAR* pch, uint32_t cch) {
    const uint64_t bytes = static_cast<uint64_t>(cch) * sizeof(OLECHAR);
    // The byte count plus prefix and terminator must fit in 32 bits, so the length word never
    // wraps.
    if (bytes > UINT32_MAX - kPrefix - sizeof(OLECHAR)) return nullptr;
    auto* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
    if (!block) return nullptr;
    const uint32_t len = static_cast<uint32_t>(bytes);
    std::memcpy(block, &len, kPrefix);
    auto* text = reinterpret_cast<OLECHAR*>(block + kPrefix);
    if (pch) {
        std::memcpy(text, pch, bytes);
    } else {
        // A null source gives cch zeroed units, not an empty string.
        std::memset(text, 0, bytes);
    }
    text[cch] = 0;
    return text;
}

BSTR SysAllocString(const OLECHAR* psz) {
    if (!psz) return nullptr;
    uint32_t n = 0;
    while (psz[n]) ++n;
    return SysAllocStringLen(psz, n);
}

void SysFreeString(BSTR bstr) {
    // Frees from the prefix, the pointer malloc returned; NULL is ignored.
    if (bstr) std::free(header(bstr));
}

uint32_t SysStringByteLen(BSTR bstr) {
    if (!bstr) return 0;
    uint32_t len = 0;
    std::memcpy(&len, header(bstr), kPrefix);
    return len;
}

uint32_t SysStringLen(BSTR bstr) {
    // Units, not bytes: a stored byte length of 6 gives 3.
    return SysStringByteLen(bstr) / sizeof(OLECHAR);
}

}  // extern "C"
