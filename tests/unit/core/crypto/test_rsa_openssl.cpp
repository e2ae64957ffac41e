// A peer check: OpenSSL loads the PEM of a generated key pair and its public-key operation gives
// the same cipher text as TRSAKeyPair; OpenSSL's private key built from the parts decrypts ours.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <memory>
#include <string>
#include <vector>

#include "core/crypto/RSA.h"
#include "core/crypto/RSAPublicKey.h"

using namespace zerda;

namespace {

// One deleter has an overload per OpenSSL type, so Owned<T> frees each handle with its matching
// free function.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

// Converts through hex text; BN_hex2bn allocates the BIGNUM because b starts null.
Owned<BIGNUM> bn(const TBigint& v) {
    BIGNUM* b = nullptr;
    BN_hex2bn(&b, v.ToBase(16).c_str());
    return Owned<BIGNUM>(b);
}

// Gives big-endian bytes left-padded with zeros to exactly length, the input shape that unpadded
// RSA takes.
std::vector<uint8_t> bytesOf(const TBigint& v, size_t length) {
    std::vector<uint8_t> out(length);
    BN_bn2binpad(bn(v).get(), out.data(), static_cast<int>(length));
    return out;
}

}  // namespace

class OpenSslPeer : public ::testing::TestWithParam<int> {};

TEST_P(OpenSslPeer, PemLoadsAndRawPublicOperationMatches) {
    const int bits = GetParam();
    const size_t keyLength = static_cast<size_t>(bits / 8);
    const TRSAKeyPair k = TRSAKeyPair::CreateGenerated(bits);
    // This is the number overload of PublicKeyPem, given the key length in bytes.
    const std::string pem = PublicKeyPem(k.Modulus(), *k.EncryptionExponent(), bits / 8);

    Owned<BIO> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    // Parses the public key from the armour. A null result means OpenSSL could not read the fixed
    // layout, and the assertion then prints the PEM.
    Owned<EVP_PKEY> pub(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(pub) << pem;
    EXPECT_EQ(EVP_PKEY_get_bits(pub.get()), bits);
    BIGNUM* n = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(pub.get(), OSSL_PKEY_PARAM_RSA_N, &n), 1);
    // EVP_PKEY_get_bn_param allocated n; ownership is taken here.
    Owned<BIGNUM> nOwned(n);
    EXPECT_EQ(BN_cmp(n, bn(k.Modulus()).get()), 0);

    // Raw RSA (no padding) with OpenSSL's public key equals EncryptNumber.
    const TBigint m =
        TBigint::CreateFromString("0102030405060708090A0B0C0D0E0F10111213141516171819", 16);
    // m is padded to the full modulus length because the unpadded operation takes exactly that
    // many bytes.
    const std::vector<uint8_t> in = bytesOf(m, keyLength);
    Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new(pub.get(), nullptr));
    ASSERT_EQ(EVP_PKEY_encrypt_init(ctx.get()), 1);
    // Without padding the operation is plain m^e mod n, which is comparable with EncryptNumber.
    ASSERT_EQ(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING), 1);
    std::vector<uint8_t> out(keyLength);
    size_t outLength = out.size();
    ASSERT_EQ(EVP_PKEY_encrypt(ctx.get(), out.data(), &outLength, in.data(), in.size()), 1);
    EXPECT_EQ(out, bytesOf(k.EncryptNumber(m), keyLength));

    // OpenSSL's private key from our n, e, d decrypts our cipher text (raw RSA).
    Owned<OSSL_PARAM_BLD> bld(OSSL_PARAM_BLD_new());
    // The private key is built from n, e and d alone, without the prime factors.
    const auto bnN = bn(k.Modulus()), bnE = bn(*k.EncryptionExponent()),
               bnD = bn(*k.DecryptionExponent());
    OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, bnN.get());
    OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, bnE.get());
    OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_D, bnD.get());
    Owned<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(bld.get()));
    Owned<EVP_PKEY_CTX> fromData(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    ASSERT_EQ(EVP_PKEY_fromdata_init(fromData.get()), 1);
    EVP_PKEY* privRaw = nullptr;
    // EVP_PKEY_KEYPAIR makes fromdata take d in as well, so the key can decrypt.
    ASSERT_EQ(EVP_PKEY_fromdata(fromData.get(), &privRaw, EVP_PKEY_KEYPAIR, params.get()), 1);
    Owned<EVP_PKEY> priv(privRaw);
    Owned<EVP_PKEY_CTX> dctx(EVP_PKEY_CTX_new(priv.get(), nullptr));
    ASSERT_EQ(EVP_PKEY_decrypt_init(dctx.get()), 1);
    ASSERT_EQ(EVP_PKEY_CTX_set_rsa_padding(dctx.get(), RSA_NO_PADDING), 1);
    std::vector<uint8_t> plain(keyLength);
    size_t plainLength = plain.size();
    const std::vector<uint8_t> cipher = bytesOf(k.EncryptNumber(m), keyLength);
    ASSERT_EQ(
        EVP_PKEY_decrypt(dctx.get(), plain.data(), &plainLength, cipher.data(), cipher.size()), 1);
    // Decrypting gives back the padded plain bytes that were encrypted.
    EXPECT_EQ(plain, in);
}

INSTANTIATE_TEST_SUITE_P(Bits, OpenSslPeer, ::testing::Values(512, 1024));

TEST(OpenSslPeer, OpenSslKeyDecodesThroughOurPem) {
    // An OpenSSL-generated key, re-armoured in our fixed layout, decodes to OpenSSL's n and e.
    Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
    ASSERT_EQ(EVP_PKEY_keygen_init(ctx.get()), 1);
    // The dHex check below relies on OpenSSL's default public exponent, 65537.
    ASSERT_EQ(EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), 1024), 1);
    EVP_PKEY* raw = nullptr;
    ASSERT_EQ(EVP_PKEY_keygen(ctx.get(), &raw), 1);
    Owned<EVP_PKEY> key(raw);
    BIGNUM *n = nullptr, *e = nullptr;
    EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_E, &e);
    Owned<BIGNUM> nOwned(n), eOwned(e);
    // Both values are padded to 128 bytes, because the fixed layout wants the exponent as wide as
    // the modulus.
    std::vector<uint8_t> nb(128), eb(128);
    BN_bn2binpad(n, nb.data(), 128);
    BN_bn2binpad(e, eb.data(), 128);
    std::string der, nHex, dHex;
    ASSERT_EQ(DecodePublicKey(PublicKeyPem(nb, eb), der, nHex, dHex), 0);
    // BN_bn2hex gives upper-case hex without leading zeros; a 1024-bit modulus has a non-zero top
    // byte, so this matches the 256 decoded characters.
    char* expected = BN_bn2hex(n);
    EXPECT_EQ(nHex, std::string(expected));
    OPENSSL_free(expected);
    // 250 zeros and "010001" make the padded exponent, 256 hex characters.
    EXPECT_EQ(dHex, std::string(250, '0') + "010001");

    // OpenSSL's own PEM of the same key (minimal DER, 30819F30...) is not one of the layouts.
    Owned<BIO> mem(BIO_new(BIO_s_mem()));
    ASSERT_EQ(PEM_write_bio_PUBKEY(mem.get(), key.get()), 1);
    char* data = nullptr;
    // BIO memory data is not null-terminated, hence the length-bounded view.
    const long len = BIO_get_mem_data(mem.get(), &data);
    std::string osslDer;
    EXPECT_EQ(
        DecodePublicKey(std::string_view(data, static_cast<size_t>(len)), osslDer, nHex, dHex), 64);
    EXPECT_TRUE(osslDer.starts_with("30819F30"));
}
