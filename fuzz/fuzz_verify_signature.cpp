// Signature verification with a fixed 512-bit PEM. Input: one byte hash type (value % 5, 0 is
// refused), then the lines data, signature.
#include <algorithm>

#include "core/crypto/BigMath.h"
#include "core/crypto/RSAPublicKey.h"
#include "core/crypto/ZerdaTokenUnitRSA.h"
#include "core/devices/ConvertorUnit.h"
#include "core/devices/ErrorTable.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzKeys.h"
#include "platform/TextCodec.h"
#include "platform/codepage.h"

using namespace zerda;

namespace {

const std::u16string& pem() {
    static const std::u16string text = text::utf8ToUtf16(fuzz::kPublicKey512Pem);
    return text;
}

const TBigint& modulus() {
    static const TBigint n = [] {
        std::string der, hex, exponent;
        DecodePublicKey(pem(), der, hex, exponent);
        return TBigint::CreateFromString(hex, 16);
    }();
    return n;
}

bool plainHex(std::u16string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char16_t c) { return text::hexValue(c) >= 0; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int32_t hashType = data[0] % 5;
    const auto f = fuzz::lines(data + 1, size - 1, 2);
    tokenunit::VerifySignature(hashType, f[0], f[1], pem());
    if (errNo() == err::Ok) {
        // Only the one text of the signature value verifies, over a text the code page holds.
        fuzz::require(plainHex(f[1]));
        fuzz::require(TBigint::CreateFromString(Narrow(f[1]), 16).Compare(modulus()) < 0);
        fuzz::require(platform::encodeCodePageExact(f[0]).has_value());
    }
    return 0;
}
