/*
 * Base64 through nettle: encoding fills a string sized from the input length, and decoding runs
 * one update plus a final check that no partial group is left, then trims to the bytes written.
 */
#include <nettle/base64.h>

#include "platform/base64.h"

namespace zerda::platform {

std::string base64Encode(std::span<const uint8_t> data) {
    std::string out(BASE64_ENCODE_RAW_LENGTH(data.size()), '\0');
    if (!data.empty()) base64_encode_raw(out.data(), data.size(), data.data());
    return out;
}

std::optional<std::vector<uint8_t>> base64Decode(std::string_view text) {
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    // length enters as the buffer size and comes back as the bytes written.
    std::vector<uint8_t> out(BASE64_DECODE_LENGTH(text.size()) + 1);
    size_t length = out.size();
    if (!base64_decode_update(&ctx, &length, out.data(), text.size(), text.data()))
        return std::nullopt;
    if (!base64_decode_final(&ctx)) return std::nullopt;
    out.resize(length);
    return out;
}

}  // namespace zerda::platform
