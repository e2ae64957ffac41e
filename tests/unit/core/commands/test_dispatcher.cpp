// Routing of API requests by DeviceKind: refusals, narrowing of numbers, key-material routing.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "core/commands/DispatcherUnit.h"
#include "core/crypto/RSAPublicKey.h"
#include "core/devices/ErrorTable.h"
#include "core/devices/ZerdaDevices.h"
#include "tests/support/TokenFixture.h"

using namespace zerda;
namespace dsp = zerda::dispatcher;

namespace {

// Shared vendor-id and password arguments for every entry. The refusal tests check only the error
// number, so these values matter only where a request actually reaches a token.
const std::u16string kVid = u"1.2.3.4";
const std::u16string kPwd = u"1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1";

// Every entry that needs a selected device, each called once.
const std::vector<std::pair<const char*, std::function<void()>>>& deviceEntries() {
    // Built once on the first call, because a function-local static is initialised only once. Each
    // lambda makes one call. Where a refused call has a defined fallback result, the lambda also
    // checks it: an empty serial and a memory size of 0.
    static const std::vector<std::pair<const char*, std::function<void()>>> entries = {
        {"GetSerial", [] { EXPECT_EQ(dsp::GetSerial(), u""); }},
        {"GetVersion", [] { dsp::GetVersion(); }},
        {"GetMemorySize", [] { EXPECT_EQ(dsp::GetMemorySize(), 0); }},
        {"GetMemorySizeEx", [] { dsp::GetMemorySizeEx(); }},
        {"GetDeviceReady", [] { dsp::GetDeviceReady(); }},
        {"GetDeviceStatus", [] { dsp::GetDeviceStatus(); }},
        {"SetDataByte", [] { dsp::SetDataByte(kVid, kPwd, 0, 1); }},
        {"GetDataByte", [] { dsp::GetDataByte(kVid, kPwd, 0); }},
        {"SetDataChar", [] { dsp::SetDataChar(kVid, kPwd, 0, u"A"); }},
        {"GetDataChar", [] { dsp::GetDataChar(kVid, kPwd, 0); }},
        {"SetDataBlockStr", [] { dsp::SetDataBlockStr(kVid, kPwd, 0, 4, u"ABCD", u""); }},
        {"GetDataBlockStr", [] { dsp::GetDataBlockStr(kVid, kPwd, 0, 4); }},
        {"SetDataHexBlock", [] { dsp::SetDataHexBlock(kVid, kPwd, 0, 2, u"0102"); }},
        {"GetDataHexBlock", [] { dsp::GetDataHexBlock(kVid, kPwd, 0, 2); }},
        {"GetEncryption", [] { dsp::GetEncryption(kVid, kPwd, kPwd, 1); }},
        {"GetDecryption", [] { dsp::GetDecryption(kVid, kPwd, kPwd, 1); }},
        {"SetUserPWD", [] { dsp::SetUserPWD(kPwd, kPwd); }},
        {"SetUserKEY", [] { dsp::SetUserKEY(kPwd, kPwd); }},
        {"RSAEncrypt", [] { dsp::RSAEncrypt(1, u"x", kPwd, u""); }},
        {"RSADecrypt", [] { dsp::RSADecrypt(1, u"00", kPwd, u""); }},
        {"SetRSA", [] { dsp::SetRSA(kPwd, 64); }},
        {"GetPublicKey", [] { dsp::GetPublicKey(u"1.2.3.4", u"http://127.0.0.1:1/"); }},
    };
    return entries;
}

// The TokenFixture base supplies hid_, selectToken, lockIsFree and the errNo/setErrNo pair used
// below.
class Dispatcher : public zerda::testing::TokenFixture {};

// With no registry, every kind routes to NoRegistry, even an RSA token kind. Once a registry
// exists, the three known kinds get their own route. Any other value, such as 4 or 255, is treated
// like kKindNone: nothing selected.
TEST(DispatcherRoute, FollowsTheDeviceKindOnceARegistryExists) {
    using dsp::Route;
    struct Case {
        uint8_t kind;
        bool registry;
        Route route;
    };
    const Case cases[] = {
        {devices::kKindNone, false, Route::NoRegistry},
        {devices::kKindHidTokenRsa, false, Route::NoRegistry},
        {devices::kKindNone, true, Route::NothingSelected},
        {devices::kKindLegacyLock, true, Route::Lock},
        {devices::kKindHidToken, true, Route::Token},
        {devices::kKindHidTokenRsa, true, Route::TokenRsa},
        {4, true, Route::NothingSelected},
        {255, true, Route::NothingSelected},
    };
    for (const Case& c : cases) {
        // The kind is streamed as int because a uint8_t would print as a character.
        EXPECT_EQ(dsp::routeFor(c.kind, c.registry), c.route)
            << "kind " << int(c.kind) << ", registry " << c.registry;
    }
}

// Before devices::init there is no registry at all, so each entry must refuse with DeviceNotFound.
TEST_F(Dispatcher, BeforeInitEveryDeviceEntryLeavesDeviceNotFound) {
    for (const auto& [name, call] : deviceEntries()) {
        // The error number is reset before each call, so a value left over from the previous entry
        // cannot satisfy the expectation.
        setErrNo(err::Ok);
        call();
        EXPECT_EQ(errNo(), err::DeviceNotFound) << name;
    }
}

TEST_F(Dispatcher, WithoutSelectionEveryDeviceEntryLeaves132) {
    // A device is attached and the registry built, but no selection is made. The refusal must
    // therefore be NoDeviceSelected rather than DeviceNotFound.
    hid_->plugQuietly({"0A1B2C3D"});
    devices::init(hid_->backend());
    for (const auto& [name, call] : deviceEntries()) {
        setErrNo(err::Ok);
        call();
        EXPECT_EQ(errNo(), err::NoDeviceSelected) << name;
    }
}

// The HID token route refuses character commands before building a packet, which is why no request
// is recorded.
TEST_F(Dispatcher, CharacterCommandsAreNotSupportedOnAHidToken) {
    auto token = selectToken("0A1B2C3D");
    dsp::SetDataChar(kVid, kPwd, 3, u"A");
    EXPECT_EQ(errNo(), err::NotSupported);
    EXPECT_EQ(dsp::GetDataChar(kVid, kPwd, 3), u"");
    EXPECT_EQ(errNo(), err::NotSupported);
    EXPECT_EQ(token->requestCount(), 0u);
}

// The API takes wider numbers than the wire fields hold, and only the low bits survive. Address
// 0x10005 goes out as 5 in the 16-bit field at offsets 22–23. Value 0x1FF goes out as 0xFF in byte
// 24.
TEST_F(Dispatcher, NumbersAreNarrowedOnTheWay) {
    auto token = selectToken("0A1B2C3D");
    token->queueStatus(wire::kStatusOk);
    dsp::SetDataByte(kVid, kPwd, 0x10005, 0x1FF);
    ASSERT_EQ(token->requestCount(), 1u);
    EXPECT_EQ(token->request(0)[24], 0xFF);
    EXPECT_EQ(wire::get16(token->request(0), 22), 5);

    // Earlier records are dropped so that request(0) is the block write.
    token->clearRecords();
    token->queueStatus(wire::kStatusOk);
    // A length of 65537 keeps only its low 16 bits, which is 1. Byte 34 carries it, and the call
    // still succeeds.
    dsp::SetDataBlockStr(kVid, kPwd, 0, 65537, u"ABC", u"");
    ASSERT_EQ(token->requestCount(), 1u);
    EXPECT_EQ(token->request(0)[34], 1);  // one byte, not 65537
    EXPECT_EQ(errNo(), err::Ok);
}

// Hashing and PEM decoding run without init or a selected device, and they leave the error number
// at Ok.
TEST_F(Dispatcher, HashingAndKeyDecodingNeedNoDevice) {
    EXPECT_EQ(dsp::GetHashStr(3, u"abc"), u"900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(errNo(), err::Ok);
    std::array<uint8_t, 64> n{}, e{};
    n.fill(0xA5);
    e[61] = 0x01, e[63] = 0x01;  // 65537
    const std::string pem = PublicKeyPem(n, e);
    // The decoded key holds hex text. n becomes 64 repetitions of "A5". The exponent lands in
    // key.d as 128 hex digits, so its last six digits, from offset 122, are 010001.
    const auto key = dsp::DecodePublicKey(Widen(pem));
    EXPECT_EQ(errNo(), err::Ok);
    std::string expectedN;
    for (int i = 0; i < 64; ++i) expectedN += "A5";
    EXPECT_EQ(Narrow(key.n), expectedN);
    EXPECT_EQ(key.d.size(), 128u);
    EXPECT_EQ(Narrow(key.d).substr(122), "010001");
}

// After init with nothing selected, the last argument alone decides the route. With "abc",
// GetSignature needs the absent device. With PEM header text, the request is handled without a
// device and refused for the key type. VerifySignature with "abc" also needs the device, while
// "abcd" does not.
TEST_F(Dispatcher, SignaturesAreRoutedByKeyMaterialWithoutAToken) {
    devices::init(hid_->backend());
    setErrNo(err::Ok);
    EXPECT_EQ(dsp::GetSignature(kPwd, u"abc", 4, u"abc"), u"");
    EXPECT_EQ(errNo(), err::NoDeviceSelected);
    dsp::GetSignature(kPwd, u"abc", 4, u"-----BEGIN PUBLIC KEY-----");
    EXPECT_EQ(errNo(), err::InvalidRsaKeyType);  // forwarded; a key text cannot sign
    dsp::VerifySignature(4, u"abc", u"00", u"abc");
    EXPECT_EQ(errNo(), err::NoDeviceSelected);
    dsp::VerifySignature(4, u"abc", u"00", u"abcd");
    EXPECT_NE(errNo(), err::NoDeviceSelected);
}

TEST_F(Dispatcher, VerifySignatureIsForwardedToAnRsaTokenWithoutKeyText) {
    auto token = selectToken("0A1B2C3D");
    // Every request is answered with a device-info reply whose status word is 0, so no key-pair
    // bit is set.
    token->setResponder([](const wire::Packet&) {
        return zerda::testing::deviceInfoReply(wire::kStatusOk, 0, 32);  // no key pair
    });
    // Empty key text sends verification to the selected RSA token. The token is asked for its
    // state and refuses, because it holds no pair.
    dsp::VerifySignature(4, u"abc", u"00", u"");
    EXPECT_GT(token->requestCount(), 0u);  // the token was asked for its key
    EXPECT_EQ(errNo(), err::RsaKeyPairNotAvailable);
}

}  // namespace
