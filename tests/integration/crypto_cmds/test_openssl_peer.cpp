// Signatures against an independent PKCS #1 v1.5 implementation (OpenSSL's libcrypto).
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <memory>

#include "core/crypto/RSAPublicKey.h"
#include "core/crypto/ZerdaTokenUnitHash.h"
#include "core/crypto/ZerdaTokenUnitKeyServer.h"
#include "core/crypto/ZerdaTokenUnitRSA.h"
#include "platform/TextCodec.h"
#include "platform/codepage.h"
#include "tests/support/VirtualTokenFixture.h"

namespace zerda::tokenunit {
namespace {

using testing::kPin;
using Bytes = std::vector<uint8_t>;

// Checks the token's PKCS #1 v1.5 signatures against OpenSSL's libcrypto, for 512-bit and 1024-bit
// keys. The deleter structs let unique_ptr own OpenSSL keys, contexts and big numbers. Helpers
// convert between hex and bytes, rebuild a public key from its modulus and exponent, and sign or
// verify a digest of the text's code-page bytes, so OpenSSL and the token are compared over the
// same bytes. One test loads an OpenSSL key pair into a virtual token and checks signatures both
// ways; the other checks that OpenSSL accepts signatures from a key the token generated.
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CtxFree {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct BnFree {
    void operator()(BIGNUM* p) const { BN_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Ctx = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// Any hash type other than MD5 is treated as SHA-1; only these two are passed here.
const EVP_MD* mdOf(int32_t hashType) {
    return hashType == kHashMD5 ? EVP_md5() : EVP_sha1();
}

Bytes fromHex(std::string_view hex) {
    Bytes out;
    // Characters are read in pairs and an odd last character is ignored: "0A1" gives the single
    // byte 0x0A.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(HexPairValue(hex[i], hex[i + 1])));
    }
    return out;
}
std::u16string toHex(const Bytes& bytes) {
    return text::hexText<std::u16string>(bytes);
}

Bytes bnParam(const EVP_PKEY* key, const char* name, int length) {
    BIGNUM* bn = nullptr;
    EXPECT_EQ(EVP_PKEY_get_bn_param(key, name, &bn), 1);
    Bytes out(static_cast<size_t>(length));
    // The number is left-padded with zeros to the full key length, matching the token's
    // fixed-length parts; with a 64-byte length, an exponent of 65537 becomes 61 zero bytes, then
    // 01 00 01.
    BN_bn2binpad(bn, out.data(), length);
    BN_free(bn);
    return out;
}

// An RSA public key made from the modulus and the exponent only.
Pkey publicKey(const Bytes& n, const Bytes& e) {
    Bn bn(BN_bin2bn(n.data(), static_cast<int>(n.size()), nullptr));
    Bn be(BN_bin2bn(e.data(), static_cast<int>(e.size()), nullptr));
    // The modulus and exponent go through an OSSL_PARAM builder into EVP_PKEY_fromdata; if that
    // fails, key stays null and the returned Pkey is empty, which the caller checks.
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn.get());
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be.get());
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    Ctx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    EVP_PKEY_fromdata_init(ctx.get());
    EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params);
    // The parameters are released only after fromdata has read them.
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    return Pkey(key);
}

Bytes digestOf(int32_t hashType, std::u16string_view text) {
    const std::string bytes = platform::toCodePage(text);
    // The buffer starts at the largest digest size and is cut to the real length: 16 bytes for
    // MD5, 20 for SHA-1.
    Bytes md(EVP_MAX_MD_SIZE);
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), md.data(), &len, mdOf(hashType), nullptr);
    md.resize(len);
    return md;
}

Bytes opensslSign(EVP_PKEY* key, int32_t hashType, std::u16string_view text) {
    Ctx ctx(EVP_PKEY_CTX_new(key, nullptr));
    EXPECT_EQ(EVP_PKEY_sign_init(ctx.get()), 1);
    EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING);
    EVP_PKEY_CTX_set_signature_md(ctx.get(), mdOf(hashType));
    const Bytes md = digestOf(hashType, text);
    size_t len = 0;
    // A first call with a null buffer only reports the signature size, which sizes sig for the
    // real call.
    EVP_PKEY_sign(ctx.get(), nullptr, &len, md.data(), md.size());
    Bytes sig(len);
    EXPECT_EQ(EVP_PKEY_sign(ctx.get(), sig.data(), &len, md.data(), md.size()), 1);
    sig.resize(len);
    return sig;
}

bool opensslVerify(EVP_PKEY* key, int32_t hashType, std::u16string_view text, const Bytes& sig) {
    Ctx ctx(EVP_PKEY_CTX_new(key, nullptr));
    EVP_PKEY_verify_init(ctx.get());
    EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING);
    EVP_PKEY_CTX_set_signature_md(ctx.get(), mdOf(hashType));
    const Bytes md = digestOf(hashType, text);
    // Only a return of 1 counts as valid; 0 and negative error codes both give false.
    return EVP_PKEY_verify(ctx.get(), sig.data(), sig.size(), md.data(), md.size()) == 1;
}

// A short ASCII text, a Persian text that must go through the code page, and a 1000-character
// text.
const std::u16string kTexts[] = {u"abc", u"\u0633\u0644\u0627\u0645 \u062F\u0646\u064A\u0627",
                                 std::u16string(1000, u'm')};

class OpenSslPeer : public testing::VirtualTokenTest, public ::testing::WithParamInterface<int> {};

// A key pair made by OpenSSL, its parts stored in a virtual token: both sides sign alike (PKCS #1
// v1.5 is deterministic) and each verifies the other.
TEST_P(OpenSslPeer, TokenHoldingAnOpenSslKey) {
    const int bits = GetParam();
    // Bits become bytes: 512 gives 64, 1024 gives 128.
    const int length = bits / 8;
    Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)));
    ASSERT_TRUE(key);
    const Bytes n = bnParam(key.get(), OSSL_PKEY_PARAM_RSA_N, length);
    const Bytes e = bnParam(key.get(), OSSL_PKEY_PARAM_RSA_E, length);
    const Bytes d = bnParam(key.get(), OSSL_PKEY_PARAM_RSA_D, length);
    // The parts are stored in the order d, e, n.
    plugToken("0A1B2C3D", {d, e, n});
    const std::u16string pem = Widen(PublicKeyPem(n, e));

    for (int32_t hash : {kHashMD5, kHashSHA1}) {
        for (const auto& text : kTexts) {
            const Bytes theirs = opensslSign(key.get(), hash, text);
            // An empty key text makes the token verify with its own key; the PEM case checks the
            // text-key path over the same signature.
            VerifySignature(hash, text, toHex(theirs), u"");
            EXPECT_EQ(errNo(), err::Ok) << hash;
            VerifySignature(hash, text, toHex(theirs), pem);
            EXPECT_EQ(errNo(), err::Ok) << hash;

            const std::u16string ours = GetSignature(kPin, text, hash, u"");
            ASSERT_EQ(errNo(), err::Ok);
            // The token's hex signature must equal OpenSSL's byte for byte, hex digit case
            // included.
            EXPECT_EQ(ours, toHex(theirs)) << hash;
            EXPECT_TRUE(opensslVerify(key.get(), hash, text, fromHex(Narrow(ours))));
        }
    }
}

// A key pair made by SetRSA: OpenSSL, given only the modulus and the exponent from the public key
// the token hands out, accepts the token's signatures and rejects a changed text.
TEST_P(OpenSslPeer, SignaturesOfAGeneratedKey) {
    const int length = GetParam() / 8;
    plugToken();
    SetRSA(kPin, length);
    ASSERT_EQ(errNo(), err::Ok);
    std::string der, n, e;
    // The PEM from the token is decoded into hex modulus and exponent, which are the only parts
    // OpenSSL is given.
    ASSERT_EQ(DecodePublicKey(GetPublicKey(u"", u""), der, n, e), err::Ok);
    const Pkey peer = publicKey(fromHex(n), fromHex(e));
    ASSERT_TRUE(peer);
    // The rebuilt key's size must equal the requested size, so the modulus has no lost or extra
    // bytes.
    EXPECT_EQ(EVP_PKEY_get_bits(peer.get()), GetParam());

    for (int32_t hash : {kHashMD5, kHashSHA1}) {
        for (const auto& text : kTexts) {
            const std::u16string signature = GetSignature(kPin, text, hash, u"");
            ASSERT_EQ(errNo(), err::Ok);
            const Bytes sig = fromHex(Narrow(signature));
            EXPECT_TRUE(opensslVerify(peer.get(), hash, text, sig)) << hash;
            // Appending one character changes the digest, so the same signature must be rejected.
            EXPECT_FALSE(opensslVerify(peer.get(), hash, text + u".", sig)) << hash;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(KeyLengths, OpenSslPeer, ::testing::Values(512, 1024),
                         [](const auto& info) { return "Bits" + std::to_string(info.param); });

}  // namespace
}  // namespace zerda::tokenunit
