// The RSA, signature and public key commands on virtual tokens.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/crypto/RSA.h"
#include "core/crypto/RSAPublicKey.h"
#include "core/crypto/ZerdaTokenUnitHash.h"
#include "core/crypto/ZerdaTokenUnitKeyServer.h"
#include "core/crypto/ZerdaTokenUnitRSA.h"
#include "core/devices/CommandFrame.h"
#include "platform/TextCodec.h"
#include "tests/support/VirtualTokenFixture.h"

namespace zerda::tokenunit {
namespace {

using testing::kPin;

// Runs the token's RSA commands (key generation, encryption, decryption, signing, verification and
// public key export) on virtual tokens and checks the results against the parts stored in the
// token file. TokenRsa is parameterized by the key-length codes 2 and 3, which give 64-byte and
// 128-byte keys; TokenRsaErrors covers ciphertext parsing, error codes, the PEM layout and a key
// stored by the administrator. Most tests plug a provisioned token and call SetRSA first, because
// without a key pair every command fails with RsaKeyPairNotAvailable. hexOf turns only the used
// length of a stored part into hex, and pemLines splits PEM text at CRLF.
std::string hexOf(const vtoken::RsaPart& part) {
    return text::hexText(std::span(part.bytes.data(), part.length));
}

std::vector<std::u16string> pemLines(std::u16string_view pem) {
    std::vector<std::u16string> lines;
    size_t start = 0;
    // Each CRLF ends a line and the rest after the last one is kept, so "A\r\nB" gives {"A", "B"}
    // and a trailing CRLF gives an empty last line.
    for (size_t at; (at = pem.find(u"\r\n", start)) != std::u16string_view::npos; start = at + 2) {
        lines.emplace_back(pem.substr(start, at - start));
    }
    lines.emplace_back(pem.substr(start));
    return lines;
}

class TokenRsa : public testing::VirtualTokenTest, public ::testing::WithParamInterface<int32_t> {
  protected:
    // Code 2 means 64-byte keys; any other code, here 3, means 128-byte keys.
    int keyBytes() const { return GetParam() == 2 ? 64 : 128; }
};

TEST_P(TokenRsa, SetRsaStoresTheKeyPairItReturns) {
    auto& token = plugToken();
    const std::u16string result = SetRSA(kPin, GetParam());
    ASSERT_EQ(errNo(), err::Ok);
    const size_t hexLen = 2 * static_cast<size_t>(keyBytes());
    // The result is the modulus hex followed by the exponent hex, each hexLen characters: 128 +
    // 128 characters for a 64-byte key.
    ASSERT_EQ(result.size(), 2 * hexLen);
    // The padded public exponent ends in the digits of 65537.
    EXPECT_TRUE(result.ends_with(u"010001"));

    const auto state = token.read();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->rsaKeyBit(), keyBytes() == 64 ? wire::status::Rsa512 : wire::status::Rsa1024);
    EXPECT_EQ(Widen(hexOf(state->rsa[2])), result.substr(0, hexLen));  // modulus
    EXPECT_EQ(Widen(hexOf(state->rsa[1])), result.substr(hexLen));     // public exponent
    // The pair was made with the end user's PIN, so it is not marked as the administrator's.
    EXPECT_FALSE(state->rsaByAdmin);
}

TEST_P(TokenRsa, EncryptedTextComesBackAsItWent) {
    plugToken();
    SetRSA(kPin, GetParam());
    ASSERT_EQ(errNo(), err::Ok);
    const std::u16string pem = GetPublicKey(u"", u"");
    ASSERT_EQ(errNo(), err::Ok);

    struct Way {
        const char* name;
        int32_t encryptType;
        std::u16string encryptKey;
        int32_t decryptType;
    };
    // With a PEM key text the key type is not used, so 0 is passed.
    const Way ways[] = {
        {"public then private", kKeyTypePublic, u"", kKeyTypePrivate},
        {"private then public", kKeyTypePrivate, u"", kKeyTypePublic},
        {"PEM then private", 0, pem, kKeyTypePrivate},
    };
    const std::u16string texts[] = {
        u"a",
        u"abc",
        u"abcd",
        u"\u0633\u0644\u0627\u0645 \u062F\u0646\u064A\u0627",  // Persian, through the code page
        std::u16string(127, u'x'),
        std::u16string(200, u'y'),
        std::u16string(300 * static_cast<size_t>(keyBytes() - 2) + 1, u'z'),  // 300 blocks
    };
    for (const auto& way : ways) {
        for (const auto& text : texts) {
            const std::u16string cipher = RSAEncrypt(way.encryptType, text, kPin, way.encryptKey);
            ASSERT_EQ(errNo(), err::Ok) << way.name << " " << text.size();
            const std::u16string plain = RSADecrypt(way.decryptType, cipher, kPin, u"");
            ASSERT_EQ(errNo(), err::Ok) << way.name << " " << text.size();
            EXPECT_EQ(plain, text) << way.name << " " << text.size();
        }
    }
}

TEST_P(TokenRsa, SignaturesVerifyOnTheTokenAndWithItsPem) {
    plugToken();
    SetRSA(kPin, GetParam());
    ASSERT_EQ(errNo(), err::Ok);
    const std::u16string pem = GetPublicKey(u"", u"");
    ASSERT_EQ(errNo(), err::Ok);

    for (int32_t hash : {kHashMD2, kHashMD4, kHashMD5, kHashSHA1}) {
        const std::u16string data = u"Pay 100 to \u0639\u0644\u064A";
        const std::u16string signature = GetSignature(kPin, data, hash, u"");
        ASSERT_EQ(errNo(), err::Ok) << hash;
        // Two hex digits per byte: 128 characters for a 64-byte key.
        EXPECT_EQ(signature.size(), 2 * static_cast<size_t>(keyBytes()));

        // An empty key text verifies with the token's own key; the PEM verifies through the
        // exported key.
        for (const std::u16string& key : {std::u16string(), pem}) {
            VerifySignature(hash, data, signature, key);
            EXPECT_EQ(errNo(), err::Ok) << hash;
            // One character changed in the text, or in the signature.
            VerifySignature(hash, u"Pay 900 to \u0639\u0644\u064A", signature, key);
            EXPECT_EQ(errNo(), err::SignatureNotValid) << hash;
            std::u16string forged = signature;
            // The character at index 10 becomes '2' if it was '1', and '1' otherwise, so it always
            // differs.
            forged[10] = forged[10] == u'1' ? u'2' : u'1';
            VerifySignature(hash, data, forged, key);
            EXPECT_EQ(errNo(), err::SignatureNotValid) << hash;
            // Another hash type over the same text.
            VerifySignature(hash == kHashMD5 ? kHashMD4 : kHashMD5, data, signature, key);
            EXPECT_EQ(errNo(), err::SignatureNotValid) << hash;
        }
    }
}

// Texts of the same value as a valid signature s that are not plain hexadecimal below the modulus
// n: a digit pair xy read as (x - 1)(y + 16), "-" before n - s, and s + n.
TEST_P(TokenRsa, OtherTextsOfTheSignatureValueDoNotVerify) {
    plugToken();
    SetRSA(kPin, GetParam());
    ASSERT_EQ(errNo(), err::Ok);
    const std::u16string pem = GetPublicKey(u"", u"");
    std::string der, modulusHex, exponentHex;
    ASSERT_EQ(DecodePublicKey(pem, der, modulusHex, exponentHex), err::Ok);
    const TBigint n = TBigint::CreateFromString(modulusHex, 16);
    const std::u16string data = u"Pay 100";
    const std::u16string signature = GetSignature(kPin, data, kHashSHA1, u"");
    ASSERT_EQ(errNo(), err::Ok);
    const TBigint s = TBigint::CreateFromString(Narrow(signature), 16);

    std::u16string digitAboveBase = signature;
    // The first character that is not '0' has a value of at least 1, so high - 1 below is a valid
    // digit.
    const size_t at = digitAboveBase.find_first_not_of(u'0');
    const int high = text::hexValue(static_cast<char>(digitAboveBase[at]));
    const int low = text::hexValue(static_cast<char>(digitAboveBase[at + 1]));
    digitAboveBase[at] = static_cast<char16_t>("0123456789ABCDEF"[high - 1]);
    // For "3A", high is 3 and low is 10, giving "2" and 'Q'; read as digit values 2 and 26, that
    // is 2 × 16 + 26 = 58 = 0x3A, the same value.
    digitAboveBase[at + 1] = static_cast<char16_t>(u'G' + low);  // digit value low + 16
    TBigint nMinusS = n;
    // Written with "-", n - s reads as s - n, which differs from s by exactly n.
    nMinusS.Subtract(s);
    TBigint sPlusN = s;
    sPlusN.Add(n);

    const std::u16string forms[] = {digitAboveBase,
                                    std::u16string(u"-").append(Widen(nMinusS.ToBase(16))),
                                    Widen(sPlusN.ToBase(16))};
    for (const std::u16string& key : {std::u16string(), pem}) {
        VerifySignature(kHashSHA1, data, signature, key);
        EXPECT_EQ(errNo(), err::Ok);
        for (const auto& form : forms) {
            VerifySignature(kHashSHA1, data, form, key);
            EXPECT_EQ(errNo(), err::SignatureNotValid) << Narrow(form);
        }
    }
}

// Test names show bits rather than the key-length codes.
INSTANTIATE_TEST_SUITE_P(KeyLengths, TokenRsa, ::testing::Values(2, 3),
                         [](const auto& info) { return info.param == 2 ? "Bits512" : "Bits1024"; });

class TokenRsaErrors : public testing::VirtualTokenTest {};

TEST_F(TokenRsaErrors, TwoHundredCharactersAreTwoBlocksUnder1024Bits) {
    plugToken();
    SetRSA(kPin, 128);
    ASSERT_EQ(errNo(), err::Ok);
    const std::u16string text(200, u'q');
    // Public encryption is given no PIN.
    const std::u16string cipher = RSAEncrypt(kKeyTypePublic, text, u"", u"");
    ASSERT_EQ(errNo(), err::Ok);
    // Blocks are joined by commas, so one comma means two blocks.
    ASSERT_EQ(std::count(cipher.begin(), cipher.end(), u','), 1);
    const size_t comma = cipher.find(u',');

    // Spaces, CRLF, tabs and quotes around the comma are all accepted and must decrypt to the same
    // text.
    const std::u16string separated[] = {
        cipher,
        cipher.substr(0, comma) + u", " + cipher.substr(comma + 1),
        cipher.substr(0, comma) + u"\r\n" + cipher.substr(comma + 1),
        u"  \"" + cipher.substr(0, comma) + u"\" ,\t" + cipher.substr(comma + 1) + u" ",
    };
    for (const auto& c : separated) {
        EXPECT_EQ(RSADecrypt(kKeyTypePrivate, c, kPin, u""), text);
        EXPECT_EQ(errNo(), err::Ok);
    }
    // A trailing "," adds an empty block, which does not parse.
    EXPECT_EQ(RSADecrypt(kKeyTypePrivate, cipher + u",", kPin, u""), u"");
    EXPECT_EQ(errNo(), err::Unknown);
    // Text that is not hexadecimal.
    EXPECT_EQ(RSADecrypt(kKeyTypePrivate, u"12!4", kPin, u""), u"");
    EXPECT_EQ(errNo(), err::Unknown);
}

TEST_F(TokenRsaErrors, CommandsRefuseWhatTheyCannotDo) {
    plugToken();
    SetRSA(kPin, 2);
    ASSERT_EQ(errNo(), err::Ok);
    const std::u16string pem = GetPublicKey(u"", u"");

    // Empty text fails with Unknown, with the token's key or with a key text.
    EXPECT_EQ(RSAEncrypt(kKeyTypePublic, u"", u"", u""), u"");
    EXPECT_EQ(errNo(), err::Unknown);
    EXPECT_EQ(RSAEncrypt(0, u"", u"", pem), u"");
    EXPECT_EQ(errNo(), err::Unknown);
    // Key type 3 is neither public nor private, so it is refused when no key text is given.
    EXPECT_EQ(RSAEncrypt(3, u"abc", u"", u""), u"");
    EXPECT_EQ(errNo(), err::InvalidRsaKeyType);
    // A key text replaces the token's key: KeyType is not looked at.
    EXPECT_NE(RSAEncrypt(3, u"abc", u"", pem), u"");
    EXPECT_EQ(errNo(), err::Ok);

    // A private key text cannot sign; a bad PEM is no key.
    EXPECT_EQ(GetSignature(kPin, u"abc", kHashMD5, pem), u"");
    EXPECT_EQ(errNo(), err::InvalidRsaKeyType);
    EXPECT_EQ(GetSignature(kPin, u"abc", kHashMD5, u"0123456789"), u"");
    EXPECT_EQ(errNo(), err::InvalidRsaKeyType);
    EXPECT_EQ(GetSignature(kPin, u"abc", 5, u""), u"");
    EXPECT_EQ(errNo(), err::InvalidHashType);
    // Hash type 0 is refused before the signature is looked at.
    VerifySignature(0, u"abc", u"00", u"");
    EXPECT_EQ(errNo(), err::InvalidHashType);
    // A PEM whose body is cut short gives no key, so it is reported as the wrong key type.
    VerifySignature(
        kHashMD5, u"abc", u"00",
        u"-----BEGIN PUBLIC KEY-----\r\nMIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA\r\n-----END "
        u"PUBLIC KEY-----");
    EXPECT_EQ(errNo(), err::InvalidRsaKeyType);

    // A signature that is not hexadecimal is an invalid signature, not a failure.
    const std::u16string signature = GetSignature(kPin, u"abc", kHashSHA1, u"");
    ASSERT_EQ(errNo(), err::Ok);
    // Non-hex text, empty text, a trailing '#', Arabic-Indic digits and a signature cut to 100
    // characters are all reported as invalid signatures.
    for (const std::u16string& bad : {std::u16string(u"XYZ!"), std::u16string(), signature + u"#",
                                      std::u16string(u"\u0661\u0662"), signature.substr(0, 100)}) {
        VerifySignature(kHashSHA1, u"abc", bad, u"");
        EXPECT_EQ(errNo(), err::SignatureNotValid);
        VerifySignature(kHashSHA1, u"abc", bad, pem);
        EXPECT_EQ(errNo(), err::SignatureNotValid);
    }

    // The private exponent goes only to the holder of the PIN.
    EXPECT_EQ(GetSignature(u"1.2.3", u"abc", kHashSHA1, u""), u"");
    EXPECT_EQ(errNo(), 12);
}

// A signature binds the amount written in Persian digits; a text the code page cannot hold is
// neither signed, verified nor encrypted (it would be another text).
TEST_F(TokenRsaErrors, PersianDigitsAreSignedAsDigitsAndUnmappableTextIsRefused) {
    plugToken();
    SetRSA(kPin, 2);
    ASSERT_EQ(errNo(), err::Ok);
    const std::u16string pem = GetPublicKey(u"", u"");
    // The amount is written with Persian digits.
    const std::u16string amount100 = u"\u0645\u0628\u0644\u063A \u06F1\u06F0\u06F0";
    const std::u16string signature = GetSignature(kPin, amount100, kHashSHA1, u"");
    ASSERT_EQ(errNo(), err::Ok);
    for (const std::u16string& key : {std::u16string(), pem}) {
        VerifySignature(kHashSHA1, amount100, signature, key);
        EXPECT_EQ(errNo(), err::Ok);
        VerifySignature(kHashSHA1, u"\u0645\u0628\u0644\u063A \u06F9\u06F9\u06F9", signature, key);
        EXPECT_EQ(errNo(), err::SignatureNotValid);
        // The code page gives the Persian and ASCII digits the same bytes, so this text verifies
        // with the same signature.
        VerifySignature(kHashSHA1, u"\u0645\u0628\u0644\u063A 100", signature, key);
        EXPECT_EQ(errNo(), err::Ok);  // the same text in the code page
    }

    // A character the code page cannot hold makes every command stop with InvalidParameters.
    const std::u16string unmappable = u"\u4E2D 100";
    EXPECT_EQ(GetSignature(kPin, unmappable, kHashSHA1, u""), u"");
    EXPECT_EQ(errNo(), err::InvalidParameters);
    VerifySignature(kHashSHA1, unmappable, signature, pem);
    EXPECT_EQ(errNo(), err::InvalidParameters);
    EXPECT_EQ(RSAEncrypt(kKeyTypePublic, unmappable, u"", u""), u"");
    EXPECT_EQ(errNo(), err::InvalidParameters);
    EXPECT_EQ(RSAEncrypt(0, unmappable, u"", pem), u"");
    EXPECT_EQ(errNo(), err::InvalidParameters);
    // The token lock is free again after the refused commands.
    EXPECT_TRUE(lockIsFree());
}

TEST_F(TokenRsaErrors, NoKeyPairIs60) {
    plugToken();
    // No SetRSA call: the token holds no key pair, so every command below fails.
    RSAEncrypt(kKeyTypePublic, u"abc", u"", u"");
    EXPECT_EQ(errNo(), err::RsaKeyPairNotAvailable);
    RSADecrypt(kKeyTypePrivate, u"AB", kPin, u"");
    EXPECT_EQ(errNo(), err::RsaKeyPairNotAvailable);
    GetSignature(kPin, u"abc", kHashMD5, u"");
    EXPECT_EQ(errNo(), err::RsaKeyPairNotAvailable);
    VerifySignature(kHashMD5, u"abc", u"AB", u"");
    EXPECT_EQ(errNo(), err::RsaKeyPairNotAvailable);
    EXPECT_EQ(GetPublicKey(u"", u""), u"");
    EXPECT_EQ(errNo(), err::RsaKeyPairNotAvailable);
    EXPECT_TRUE(lockIsFree());
}

TEST_F(TokenRsaErrors, PublicKeyPemOfTheToken) {
    auto& token = plugToken();
    struct Case {
        int32_t keyLength;
        size_t base64;
        std::vector<size_t> lineLengths;
    };
    // The Base64 body is wrapped at 64 characters: 212 = 3 × 64 + 20 for a 64-byte key, and 388 =
    // 6 × 64 + 4 for a 128-byte key.
    const Case cases[] = {{2, 212, {64, 64, 64, 20}}, {3, 388, {64, 64, 64, 64, 64, 64, 4}}};
    for (const auto& c : cases) {
        // Both cases run on the same token, so the second SetRSA replaces the first pair, and the
        // checks read the current one.
        SetRSA(kPin, c.keyLength);
        ASSERT_EQ(errNo(), err::Ok);
        const std::u16string pem = GetPublicKey(u"", u"");
        ASSERT_EQ(errNo(), err::Ok);
        const auto lines = pemLines(pem);
        ASSERT_EQ(lines.size(), c.lineLengths.size() + 2);
        EXPECT_EQ(lines.front(), u"-----BEGIN PUBLIC KEY-----");
        EXPECT_EQ(lines.back(), u"-----END PUBLIC KEY-----");
        size_t total = 0;
        for (size_t i = 0; i < c.lineLengths.size(); ++i) {
            EXPECT_EQ(lines[i + 1].size(), c.lineLengths[i]);
            total += lines[i + 1].size();
        }
        EXPECT_EQ(total, c.base64);

        std::string der, n, d;
        // The variable d receives the public exponent, which is compared with stored part 1 and
        // the modulus with part 2.
        EXPECT_EQ(DecodePublicKey(pem, der, n, d), err::Ok);
        const auto state = token.read();
        EXPECT_EQ(n, hexOf(state->rsa[2]));
        EXPECT_EQ(d, hexOf(state->rsa[1]));
    }
}

TEST_F(TokenRsaErrors, EndUserCannotReplaceTheAdministratorsKey) {
    auto& token = plugToken();
    // The administrator stores a key pair with raw SetRSAKey packets (VID and admin password).
    const auto admin = TRSAKeyPair::CreateGenerated(512);
    const auto& vid = testing::kVidBytes;
    const auto& adminPwd = testing::kAdminBytes;
    devices::runTokenCommand({}, [&](devices::TokenChannel& channel) {
        for (int part = 1; part <= 3; ++part) {
            // Each part is 64 bytes as 128 hex characters, sent as four 16-byte chunks taken 32
            // characters apart.
            const std::string hex = admin.PartText(part, 64);
            for (int chunk = 0; chunk < 4; ++chunk) {
                auto p = devices::TokenChannel::request(4, wire::cmd::SetRSAKey);
                std::copy(vid.begin(), vid.end(), p.begin() + 2);
                // The packet carries the VID at offsets 2 to 5, the administrator password at 6 to
                // 21 and the chunk bytes at 22 to 37.
                std::copy(adminPwd.begin(), adminPwd.end(), p.begin() + 6);
                for (int i = 0; i < 16; ++i) {
                    const size_t at = 32 * static_cast<size_t>(chunk) + 2 * static_cast<size_t>(i);
                    p[22 + static_cast<size_t>(i)] =
                        static_cast<uint8_t>(HexPairValue(hex[at], hex[at + 1]));
                }
                // Byte 38 indexes the chunk: part 1 uses 0 to 3, part 2 uses 8 to 11 and part 3
                // uses 16 to 19.
                p[38] = static_cast<uint8_t>(chunk + 8 * (part - 1));
                // A failed transaction ends the lambda early; the errNo check below then reports
                // it.
                if (!channel.transact(p, 1)) return;
            }
        }
    });
    ASSERT_EQ(errNo(), err::Ok);
    const auto before = token.read();
    ASSERT_TRUE(before->rsaByAdmin);

    // With the administrator's pair stored, SetRSA with only the PIN is refused and the stored
    // parts stay the same.
    EXPECT_EQ(SetRSA(kPin, 2), u"");
    EXPECT_EQ(errNo(), err::RsaKeySetByAdmin);
    EXPECT_EQ(token.read()->rsa, before->rsa);

    // The administrator's key still signs for the end user.
    const std::u16string signature = GetSignature(kPin, u"abc", kHashMD5, u"");
    ASSERT_EQ(errNo(), err::Ok);
    VerifySignature(kHashMD5, u"abc", signature,
                    Widen(PublicKeyPem(admin.Modulus(), *admin.EncryptionExponent(), 64)));
    EXPECT_EQ(errNo(), err::Ok);
}

}  // namespace
}  // namespace zerda::tokenunit
