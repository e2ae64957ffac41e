// The token side of the RSA commands on scripted devices: what goes on the wire, in which order,
// and how refusals and lost replies end the commands.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/crypto/RSA.h"
#include "core/crypto/ZerdaTokenUnitHash.h"
#include "core/crypto/ZerdaTokenUnitKeyServer.h"
#include "core/crypto/ZerdaTokenUnitRSA.h"
#include "core/devices/ErrorTable.h"
#include "platform/TextCodec.h"
#include "tests/support/TokenFixture.h"

namespace zerda::tokenunit {
namespace {

namespace cmd = wire::cmd;
using testing::ScriptedDevice;

// The same sixteen PIN bytes as kPin, written as dotted decimals.
const std::u16string kPinText = u"1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16";
constexpr std::array<uint8_t, 16> kPin = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Turns a part's padded hex text into keyLength bytes; part is passed straight through as the
// PartText part number.
std::vector<uint8_t> partBytes(const TRSAKeyPair& pair, int part, int keyLength) {
    const std::string hex = pair.PartText(part, keyLength);
    std::vector<uint8_t> out;
    for (size_t i = 0; i < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(HexPairValue(hex[i], hex[i + 1])));
    return out;
}

// A token holding a key pair: answers GetDeviceInfo with the key's status bit and ReadRSAKey with
// the stored parts; any other command with status 0x80.
void holdKey(ScriptedDevice& device, const TRSAKeyPair& pair, int keyLength) {
    // parts[0..2] hold parts 1..3, the part numbers that ReadRSAKey requests carry.
    std::array<std::vector<uint8_t>, 3> parts;
    for (int part = 1; part <= 3; ++part) parts[part - 1] = partBytes(pair, part, keyLength);
    // The key-length bit announced in the device info follows the stored key length.
    const uint16_t bit = keyLength == 128 ? wire::status::Rsa1024 : wire::status::Rsa512;
    // parts is copied into the lambda, so the device keeps the key after holdKey returns.
    device.setResponder([parts, bit](const wire::Packet& rq) -> std::optional<wire::Packet> {
        if (rq[1] == cmd::GetDeviceInfo) return testing::deviceInfoReply(0x80, bit | 0x000E, 32);
        auto reply = testing::replyWithStatus(0x80);
        if (rq[1] == cmd::ReadRSAKey) {
            // A read returns 16 bytes of a part, starting at 16 × chunk, placed from reply byte 2.
            // For example, part 3 chunk 2 of a 64-byte key returns modulus bytes 32..47. .at
            // throws for a part number outside 1..3.
            const auto& part = parts.at(rq[wire::field::KeyPart] - 1);
            const size_t at = 16u * rq[wire::field::KeyChunk];
            std::copy_n(part.begin() + static_cast<long>(at), 16, reply.begin() + 2);
        }
        return reply;
    });
}

class TokenCryptoWire : public testing::TokenFixture {
  protected:
    void SetUp() override {
        TokenFixture::SetUp();
        // Every test starts with the token of this serial selected, and keeps its scripted device
        // for inspection.
        device_ = selectToken("0A1B2C3D");
    }

    // The clear requests of one command code, in order.
    std::vector<wire::Packet> requestsOf(uint8_t code) const {
        // Byte 1 of each clear request is its command code.
        std::vector<wire::Packet> out;
        for (size_t i = 0; i < device_->requestCount(); ++i) {
            if (device_->request(i)[1] == code) out.push_back(device_->request(i));
        }
        return out;
    }

    std::shared_ptr<ScriptedDevice> device_;
};

TEST_F(TokenCryptoWire, SetRsaRefusesOtherKeyLengthsAndSendsNothing) {
    // None of these is among the lengths the next test accepts: bit counts such as 1024 are
    // refused, and the refusal comes before the device is touched.
    for (int32_t length : {0, 1, 4, 5, 32, 256, -2, 1024}) {
        setErrNo(err::Ok);
        EXPECT_EQ(SetRSA(kPinText, length), u"") << length;
        EXPECT_EQ(errNo(), err::InvalidRsaKeyLength) << length;
    }
    EXPECT_EQ(device_->requestCount(), 0u);
}

TEST_F(TokenCryptoWire, SetRsaWritesThreePartsChunkByChunk) {
    struct Case {
        int32_t keyLength;
        size_t bytes;
    };
    // Lengths 2 and 64 both give a 64-byte key; lengths 3 and 128 give a 128-byte key.
    for (const Case c : {Case{2, 64}, Case{64, 64}, Case{3, 128}, Case{128, 128}}) {
        device_->clearRecords();
        device_->setResponder([](const wire::Packet&) { return testing::replyWithStatus(0x80); });
        setErrNo(err::Unknown);
        const std::u16string result = SetRSA(kPinText, c.keyLength);
        ASSERT_EQ(errNo(), err::Ok) << c.keyLength;
        // The result is the modulus followed by the public exponent in hex, 2 × bytes characters
        // each, hence 4 × bytes.
        ASSERT_EQ(result.size(), 4 * c.bytes);
        EXPECT_TRUE(result.ends_with(u"010001"));
        EXPECT_EQ(result.find_first_not_of(u"0123456789ABCDEF"), std::u16string::npos);
        EXPECT_NE(result[0], u'0');  // a full-length modulus

        const size_t chunks = c.bytes / 16;
        // Each part is sent in 16-byte chunks: a 64-byte key takes 4 chunks per part (12
        // requests), and a 128-byte key takes 8 chunks (24 requests).
        ASSERT_EQ(device_->requestCount(), 3 * chunks);
        std::array<std::string, 3> written;
        for (size_t i = 0; i < device_->requestCount(); ++i) {
            const auto rq = device_->request(i);
            // Request layout: byte 0 is 4, byte 1 the command, 2..5 zero, 6..21 the PIN, 22..37
            // the 16 key bytes, and 38 the chunk number plus 8 per part. For example, with 4
            // chunks per part request 5 is part 2 chunk 1, so byte 38 = 1 + 8 = 9.
            EXPECT_EQ(device_->rawRequest(i).size(), 39u);
            EXPECT_EQ(rq[0], 4);
            EXPECT_EQ(rq[1], cmd::SetRSAKey);
            EXPECT_TRUE(
                std::all_of(rq.begin() + 2, rq.begin() + 6, [](uint8_t b) { return b == 0; }));
            EXPECT_TRUE(std::equal(kPin.begin(), kPin.end(), rq.begin() + 6));
            // Parts go out in the order 1, 2, 3, each one chunk by chunk.
            const size_t part = i / chunks + 1;
            EXPECT_EQ(rq[38], i % chunks + 8 * (part - 1));
            for (size_t k = 22; k < 38; ++k) text::appendHexByte(written[part - 1], rq[k]);
        }
        EXPECT_EQ(Widen(written[2] + written[1]), result);  // modulus, then public exponent
        // The stored parts are a working key pair.
        const auto pair = TRSAKeyPair::CreateFromStrings(written[1], 16, written[2], written[0]);
        const TBigint m = TBigint::CreateFromString("123456789ABCDEF", 16);
        EXPECT_TRUE(pair.DecryptNumber(pair.EncryptNumber(m)).Equals(m));
    }
}

TEST_F(TokenCryptoWire, SetRsaStopsAtTheFirstRefusedChunk) {
    // The counter is captured by reference so that the responder can count requests and refuse the
    // sixth.
    int n = 0;
    device_->setResponder([&n](const wire::Packet&) {
        return testing::replyWithStatus(++n == 6 ? err::RsaKeySetByAdmin : 0x80);
    });
    EXPECT_EQ(SetRSA(kPinText, 2), u"");
    // The refusal status becomes the error number, and nothing more is sent.
    EXPECT_EQ(errNo(), err::RsaKeySetByAdmin);
    EXPECT_EQ(device_->requestCount(), 6u);  // part 1 whole, part 2 up to its refused chunk

    device_->clearRecords();
    // With no reply at all, the command ends after its first request with UsbIo.
    device_->setResponder([](const wire::Packet&) { return std::nullopt; });
    EXPECT_EQ(SetRSA(kPinText, 2), u"");
    EXPECT_EQ(errNo(), err::UsbIo);
    EXPECT_EQ(device_->requestCount(), 1u);
}

TEST_F(TokenCryptoWire, KeyWritingNeedsASelectionAndTheSameToken) {
    // A 100-character part text is refused for its length.
    WriteRSAKeyPart(1, u"0.0.0.0", kPinText, std::string(100, 'A'));
    EXPECT_EQ(errNo(), err::InvalidRsaKeyLength);

    // The token at the selected place now reports another serial, so the identity check fails.
    hid_->replace(0, {"CAFEBABE"});  // another token at the selected place
    EXPECT_EQ(SetRSA(kPinText, 2), u"");
    EXPECT_EQ(errNo(), err::DeviceNotFound);

    // Selecting an unknown token leaves nothing selected, and the lock is free afterwards.
    devices::registry()->SelectDevice(u"no such token");
    EXPECT_EQ(SetRSA(kPinText, 2), u"");
    EXPECT_EQ(errNo(), err::NoDeviceSelected);
    EXPECT_TRUE(lockIsFree());
}

TEST_F(TokenCryptoWire, ReadsTheKeyAfterTheStatusProbes) {
    const auto pair = TRSAKeyPair::CreateGenerated(512);
    holdKey(*device_, pair, 64);
    // Private-key encryption needs part 1, the private exponent, read with the PIN, and part 3,
    // the modulus.
    const std::u16string cipher = RSAEncrypt(kKeyTypePrivate, u"abc", kPinText, u"");
    ASSERT_EQ(errNo(), err::Ok);
    EXPECT_FALSE(cipher.empty());

    // Two status probes (0x0800 answers no, 0x1000 yes), part 1 with the PIN, then the modulus.
    ASSERT_EQ(device_->requestCount(), 2u + 8u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(device_->request(i)[1], cmd::GetDeviceInfo);
        EXPECT_EQ(device_->rawRequest(i).size(), 3u);
    }
    for (size_t i = 2; i < 10; ++i) {
        const auto rq = device_->request(i);
        const uint8_t part = i < 6 ? 1 : 3;
        // Read requests are 27 bytes: byte 0 is 3, byte 1 the command, 2..17 the PIN for part 1
        // and zeros otherwise, 18 the part and 19 the chunk.
        EXPECT_EQ(device_->rawRequest(i).size(), 27u);
        EXPECT_EQ(rq[0], 3);
        EXPECT_EQ(rq[1], cmd::ReadRSAKey);
        EXPECT_EQ(rq[18], part);
        EXPECT_EQ(rq[19], (i - 2) % 4);
        if (part == 1) {
            EXPECT_TRUE(std::equal(kPin.begin(), kPin.end(), rq.begin() + 2));
        } else {
            EXPECT_TRUE(
                std::all_of(rq.begin() + 2, rq.begin() + 18, [](uint8_t b) { return b == 0; }));
        }
    }
    // Public-key decryption with the same held key undoes the private-key encryption.
    EXPECT_EQ(RSADecrypt(kKeyTypePublic, cipher, u"", u""), u"abc");
    EXPECT_TRUE(lockIsFree());
}

TEST_F(TokenCryptoWire, PublicKeyReadsModulusThenExponent) {
    const auto pair = TRSAKeyPair::CreateGenerated(1024);
    holdKey(*device_, pair, 128);
    const std::u16string pem = GetPublicKey(u"", u"");
    ASSERT_EQ(errNo(), err::Ok);
    EXPECT_TRUE(pem.starts_with(u"-----BEGIN PUBLIC KEY-----\r\n"));
    const auto reads = requestsOf(cmd::ReadRSAKey);
    // Sixteen reads: 8 chunks of the 128-byte modulus (part 3), then 8 of the public exponent
    // (part 2).
    ASSERT_EQ(reads.size(), 16u);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(reads[i][18], i < 8 ? 3 : 2);
        EXPECT_EQ(reads[i][19], i % 8);
    }
    EXPECT_EQ(requestsOf(cmd::GetDeviceInfo).size(), 1u);  // 0x0800 answers at once
}

TEST_F(TokenCryptoWire, RefusalsAndLostRepliesEndTheTokenPath) {
    const auto pair = TRSAKeyPair::CreateGenerated(512);
    const std::array<std::vector<uint8_t>, 3> parts{partBytes(pair, 1, 64), partBytes(pair, 2, 64),
                                                    partBytes(pair, 3, 64)};
    // Exchanges: 0, 1 the status probes; 2..5 the private exponent; 6..9 the modulus.
    struct Case {
        const char* what;
        // failAt is the index of the exchange that fails; status is what is sent back there.
        size_t failAt;
        std::optional<uint8_t> status;  // nullopt: no reply
        uint8_t error;
    };
    // A refusal status is reported unchanged as the error number, so status 12 gives error 12.
    const Case cases[] = {
        {"first chunk lost", 2, std::nullopt, err::UsbIo},
        {"wrong PIN", 2, 12, 12},
        {"modulus chunk refused", 7, 4, 4},
        {"last chunk lost", 9, std::nullopt, err::UsbIo},
    };
    for (const auto& c : cases) {
        device_->clearRecords();
        // The counter sits behind a shared_ptr so that the non-mutable lambda, copied into the
        // device, can still advance it.
        auto n = std::make_shared<size_t>(0);
        device_->setResponder([parts, n, c](const wire::Packet& rq) -> std::optional<wire::Packet> {
            if ((*n)++ == c.failAt) {
                if (!c.status) return std::nullopt;
                return testing::replyWithStatus(*c.status);
            }
            if (rq[1] == cmd::GetDeviceInfo) {
                return testing::deviceInfoReply(0x80, wire::status::Rsa512, 32);
            }
            auto reply = testing::replyWithStatus(0x80);
            // Reads are answered with 16 bytes of the requested part (byte 18) at 16 × chunk (byte
            // 19).
            std::copy_n(parts.at(rq[18] - 1).begin() + 16 * rq[19], 16, reply.begin() + 2);
            return reply;
        });
        setErrNo(err::Ok);
        EXPECT_EQ(GetSignature(kPinText, u"abc", kHashSHA1, u""), u"") << c.what;
        EXPECT_EQ(errNo(), c.error) << c.what;
        // Nothing is sent after the failing exchange.
        EXPECT_EQ(device_->requestCount(), c.failAt + 1) << c.what;
        EXPECT_TRUE(lockIsFree());
    }
}

TEST_F(TokenCryptoWire, EveryTokenPathChecksTheIdentity) {
    holdKey(*device_, TRSAKeyPair::CreateGenerated(512), 64);
    // replace returns the new device at place 0; neither it nor the old device may receive a
    // request.
    auto other = hid_->replace(0, {"CAFEBABE"});

    RSAEncrypt(kKeyTypePublic, u"abc", u"", u"");
    EXPECT_EQ(errNo(), err::DeviceNotFound);
    GetSignature(kPinText, u"abc", kHashMD5, u"");
    EXPECT_EQ(errNo(), err::DeviceNotFound);
    VerifySignature(kHashMD5, u"abc", u"00", u"");
    EXPECT_EQ(errNo(), err::DeviceNotFound);
    EXPECT_EQ(GetPublicKey(u"1.2.3.4", u""), u"");
    EXPECT_EQ(errNo(), err::DeviceNotFound);
    EXPECT_EQ(device_->requestCount(), 0u);
    EXPECT_EQ(other->requestCount(), 0u);
}

TEST_F(TokenCryptoWire, InvalidKeyTypeIsRefusedOnceAKeyPairIsFound) {
    holdKey(*device_, TRSAKeyPair::CreateGenerated(512), 64);
    // Each of these types is refused after the key-pair probe and before any key part is read.
    for (int32_t type : {0, 3, -1}) {
        device_->clearRecords();
        EXPECT_EQ(RSAEncrypt(type, u"abc", u"", u""), u"");
        EXPECT_EQ(errNo(), err::InvalidRsaKeyType);
        RSADecrypt(type, u"ABC", u"", u"");
        EXPECT_EQ(errNo(), err::InvalidRsaKeyType);
        EXPECT_EQ(requestsOf(cmd::ReadRSAKey).size(), 0u);
    }
    // Without a key pair the missing key is reported first.
    device_->setResponder(
        [](const wire::Packet&) { return testing::deviceInfoReply(0x80, 0, 32); });
    RSAEncrypt(3, u"abc", u"", u"");
    EXPECT_EQ(errNo(), err::RsaKeyPairNotAvailable);
}

}  // namespace
}  // namespace zerda::tokenunit
