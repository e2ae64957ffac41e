#include "core/crypto/ZerdaTokenUnitHash.h"

#include <span>

#include "core/devices/ErrorTable.h"
#include "platform/TextCodec.h"
#include "platform/codepage.h"
#include "platform/hash.h"

namespace zerda::tokenunit {

std::u16string GetHashStr(int32_t HashType, std::u16string_view sPData) {
    if (HashType < kHashMD2 || HashType > kHashSHA1) {
        setErrNo(err::InvalidHashType);
        return {};
    }
    setErrNo(err::InvalidParameters);
    try {
        // Text with a character the code page lacks would be hashed as another text.
        const auto bytes = platform::encodeCodePageExact(sPData);
        if (!bytes) return {};
        setErrNo(err::Unknown);
        const auto digest = platform::digest(
            static_cast<platform::HashAlgorithm>(HashType),
            std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
        // A digest the service could not make stays a failure (16), never an empty success.
        if (!digest) return {};
        setErrNo(err::Ok);
        return text::hexText<std::u16string>(*digest);
    } catch (...) {
        setErrNo(err::Unknown);
        return {};
    }
}

}  // namespace zerda::tokenunit
