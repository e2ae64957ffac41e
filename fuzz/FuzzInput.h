// Helpers shared by the fuzz harnesses: the input read as lines of UTF-8 text, and a check that
// stops the run (so that the fuzzer keeps the input) when a property does not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TextCodec.h"

namespace zerda::fuzz {

// The input as text, cut into lines at "\n"; at least `count` lines (missing ones are empty).
inline std::vector<std::u16string> lines(const uint8_t* data, size_t size, size_t count) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::u16string> out;
    size_t start = 0;
    while (out.size() + 1 < count) {
        const size_t end = input.find('\n', start);
        if (end == std::string_view::npos) break;
        out.push_back(
            text::utf8ToUtf16(input.substr(start, end - start), text::InvalidUtf8::AsLatin1));
        start = end + 1;
    }
    out.push_back(text::utf8ToUtf16(input.substr(std::min(start, input.size())),
                                    text::InvalidUtf8::AsLatin1));
    while (out.size() < count) out.emplace_back();
    return out;
}

// A property of the code under test; a broken one ends the run with the input kept.
inline void require(bool holds) {
    if (!holds) std::abort();
}

}  // namespace zerda::fuzz
