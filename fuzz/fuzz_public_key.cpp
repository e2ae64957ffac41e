// Public key decoding. Input: the PEM text.
#include "core/crypto/RSAPublicKey.h"
#include "core/devices/ErrorTable.h"
#include "fuzz/FuzzInput.h"

using namespace zerda;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string pem = fuzz::lines(data, size, 1)[0];
    std::string der, n = "n", d = "d";
    const uint8_t error = DecodePublicKey(pem, der, n, d);
    if (error == err::Ok) {
        // One of the two layouts, whole: the parts are the key length each.
        fuzz::require((der.size() == 316 && n.size() == 128 && d.size() == 128) ||
                      (der.size() == 582 && n.size() == 256 && d.size() == 256));
    } else {
        fuzz::require(error == err::InvalidRsaKeyType || error == err::Unknown);
        fuzz::require(n == "n" && d == "d");
    }
    return 0;
}
