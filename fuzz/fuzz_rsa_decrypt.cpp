// RSA text decryption with a fixed 512-bit PEM (its public exponent decrypts). Input: the cipher
// text (blocks separated by "," and blanks).
#include "core/crypto/ZerdaTokenUnitRSA.h"
#include "core/devices/ErrorTable.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzKeys.h"

using namespace zerda;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::u16string pem = text::utf8ToUtf16(fuzz::kPublicKey512Pem);
    const std::u16string cipher = fuzz::lines(data, size, 1)[0];
    const std::u16string plain = tokenunit::RSADecrypt(0, cipher, u"", pem);
    fuzz::require(errNo() == err::Ok || (errNo() == err::Unknown && plain.empty()));
    return 0;
}
