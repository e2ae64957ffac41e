// The text conversions of the interface. Input: one byte ALen, then the lines text, DSep, HSep.
#include <array>

#include "core/devices/ConvertorUnit.h"
#include "fuzz/FuzzInput.h"
#include "platform/codepage.h"

using namespace zerda;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint16_t alen = data[0];
    const auto f = fuzz::lines(data + 1, size - 1, 3);
    const std::u16string &text = f[0], &dsep = f[1], &hsep = f[2];

    ConvStringToDelimiteredString(text, alen, dsep);
    ConvDelimiteredStringToString(text, alen, dsep);
    ConvStringToHEXString(text, alen, hsep);
    ConvHEXStringToString(text, alen);
    ConvDelimiteredStringToHexString(text, alen, dsep, hsep);
    ConvHexStringToDelimiteredString(text, alen, dsep);
    std::array<uint8_t, 16> bytes{};
    DottedToBytes(text, bytes);
    SplitDotted(text, u',');

    // Text to hexadecimal and back, and to dotted values and back, give the text as the code page
    // holds it.
    const std::u16string held = platform::fromCodePage(platform::encodeCodePage(text));
    fuzz::require(ConvHEXStringToString(ConvStringToHEXString(text, 0, u""), 0) == held);
    fuzz::require(ConvDelimiteredStringToString(ConvStringToDelimiteredString(text, 0, u"."), 0,
                                                u".") == held);
    return 0;
}
