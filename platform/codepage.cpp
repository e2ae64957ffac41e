// The system's conversion of text to the code page, the same on every system, on top of the
// backend's toCodePage: digits of the Persian and Arabic scripts are written as the ASCII digits
// they stand for, and the exact form tells when a character has no mapping at all.
#include "platform/codepage.h"

namespace zerda::platform {
namespace {

// The ASCII digit a Persian (U+06F0-U+06F9) or Arabic-Indic (U+0660-U+0669) digit stands for;
// any other character as it is.
char16_t asciiDigit(char16_t c) {
    if (c >= u'\u06F0' && c <= u'\u06F9') return static_cast<char16_t>(u'0' + (c - u'\u06F0'));
    if (c >= u'\u0660' && c <= u'\u0669') return static_cast<char16_t>(u'0' + (c - u'\u0660'));
    return c;
}

std::u16string withAsciiDigits(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = asciiDigit(c);
    return out;
}

}  // namespace

std::string encodeCodePage(std::u16string_view text) {
    return toCodePage(withAsciiDigits(text));
}

std::optional<std::string> encodeCodePageExact(std::u16string_view text) {
    const std::u16string mapped = withAsciiDigits(text);
    std::string bytes = toCodePage(mapped);
    if (bytes.size() != mapped.size()) return std::nullopt;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '?' && mapped[i] != u'?')
            return std::nullopt;  // no mapping: written as "?"
    }
    return bytes;
}

}  // namespace zerda::platform
