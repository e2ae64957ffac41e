// The built library through its C ABI, loaded with dlopen as an application would. Each test runs
// in a process of its own (one per CTest test), so every test starts from a freshly loaded library.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "LZerdaToken.h"
#include "tests/support/TempDir.h"

namespace {

// The library is opened once, on the first get, and is never closed. RTLD_NOW resolves every
// symbol at load time, and RTLD_LOCAL keeps its symbols out of the global scope, so they can only
// be reached through dlsym.
class Library {
  public:
    static Library& get() {
        static Library lib;
        return lib;
    }
    void* symbol(const char* name) const { return dlsym(handle_, name); }

  private:
    // A load failure records dlerror's text and then aborts, since no later lookup could reach the
    // library; each test runs in its own process, so only that test is lost.
    Library() : handle_(dlopen(ZERDA_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_) {
            ADD_FAILURE() << dlerror();
            std::abort();
        }
    }
    void* handle_;
};

// Looks up an export and casts it to the function-pointer type Fn; a missing name aborts, so
// callers never receive a null pointer.
template <typename Fn>
Fn fn(const char* name) {
    auto* f = reinterpret_cast<Fn>(Library::get().symbol(name));
    if (!f) {
        ADD_FAILURE() << "missing export " << name;
        std::abort();
    }
    return f;
}

// ZK(x) is the library's ZK_x; U(alias, "_x") its _x, typed by the header's declarations.
#define ZK(name) fn<decltype(&name)>(#name)
// ZK takes both the type and the symbol name from one identifier. U takes the type from the
// header's alias, and the symbol from a separate string, because the underscore exports are named
// differently from the header's declarations.
#define U(alias, symbol) fn<decltype(&alias)>(symbol)

// BSTRs made with the library's own allocator.
struct Str {
    // A default Str holds a null BSTR; out() hands its address to the library, which fills or
    // replaces it.
    BSTR b = nullptr;
    Str() = default;
    // Allocates with an explicit length through the library's SysAllocStringLen, reinterpreting
    // the UTF-16 data as OLECHAR.
    explicit Str(std::u16string_view s)
        : b(ZK(SysAllocStringLen)(reinterpret_cast<const OLECHAR*>(s.data()),
                                  static_cast<uint32_t>(s.size()))) {}
    // Freed through the library's own SysFreeString, the same allocator that made or replaced the
    // string.
    ~Str() { ZK(SysFreeString)(b); }
    // Copying is deleted, so two Str objects never free the same BSTR.
    Str(const Str&) = delete;
    Str& operator=(const Str&) = delete;
    // The length comes from SysStringLen rather than from a terminator, and a null BSTR reads as
    // empty, so results can be compared without null checks.
    std::u16string text() const {
        return b ? std::u16string(reinterpret_cast<const char16_t*>(b), ZK(SysStringLen)(b)) : u"";
    }
    operator BSTR() const { return b; }
    BSTR* out() { return &b; }
};

// Keeps only the low byte of each UTF-16 unit, which is enough for the ASCII hex text it is used
// on.
std::string narrow(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

// A directory of virtual tokens made with the zerda-vtoken command, seen by the library.
class VirtualTokens {
  public:
    // Sets the directory before the test calls _init, so the library's backend enumerates these
    // files.
    VirtualTokens() { setenv("ZERDA_VIRTUAL_TOKENS", dir_.path().c_str(), 1); }
    // Runs the zerda-vtoken command through the shell, discarding its output. The options are
    // pasted in unquoted, so they split into separate arguments at spaces; a nonzero exit status
    // fails the test and shows the command.
    void create(const std::string& name, const std::string& options) {
        const std::string cmd = std::string(ZERDA_VTOKEN_CLI) + " create " + dir_.file(name) + " " +
                                options + " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

  private:
    zerda::testing::TempDir dir_;
};

// The admin password and PIN are 16 dotted decimal bytes each.
const char* const kAdmin = "9.9.9.9.9.9.9.9.9.9.9.9.9.9.9.9";
const char* const kPin = "7.7.7.7.7.7.7.7.7.7.7.7.7.7.7.7";

// Every non-blank line of the export list must resolve, and the count of 94 pins the list's
// length, so a shortened list fails too.
TEST(LibraryExports, EveryNameResolves) {
    std::ifstream list(ZERDA_EXPORT_LIST);
    std::string name;
    int count = 0;
    while (std::getline(list, name)) {
        if (name.empty()) continue;
        EXPECT_NE(Library::get().symbol(name.c_str()), nullptr) << name;
        ++count;
    }
    EXPECT_EQ(count, 94);
}

TEST(LibraryLoad, ErrorNumberStartsAtZeroAndNothingIsInitialised) {
    EXPECT_EQ(ZK(ZK_Get_ErrNo)(), 0);
    Str text;
    EXPECT_EQ(ZK(ZK_Get_ErrDescr)(text.out()), 0);
    EXPECT_EQ(text.text(), u"OK");
    // Loading ran no export: without _init there is no registry yet.
    EXPECT_EQ(U(ZKU_GetDeviceCount, "_GetDeviceCount")(), 0);
    // _GetDeviceCount returns its count directly and leaves its error, 1, to be read through
    // _Get_ErrNo.
    EXPECT_EQ(U(ZKU_Get_ErrNo, "_Get_ErrNo")(), 1);
}

// Without ZK_init ever being called, the underscore _init alone builds a registry that sees the
// one token file; _finish releases it.
TEST(LibraryLoad, UnderscoreInitReachedThroughDlsym) {
    VirtualTokens tokens;
    tokens.create("a", "--serial 0A1B2C3D");
    U(ZKU_init, "_init")();
    EXPECT_EQ(U(ZKU_GetDeviceCount, "_GetDeviceCount")(), 1);
    EXPECT_EQ(U(ZKU_Get_ErrNo, "_Get_ErrNo")(), 0);
    U(ZKU_finish, "_finish")();
}

// Before _init, every device call returns 1 and still resets its outputs: the serial becomes
// empty, and the size is overwritten from 7 to 0.
TEST(LibraryBoundaries, DeviceFunctionsBeforeInitLeaveError1) {
    Str serial;
    EXPECT_EQ(ZK(ZK_GetFirstDevice)(), 1);
    EXPECT_EQ(ZK(ZK_SelectDevice)(Str(u"0A1B2C3D")), 1);
    EXPECT_EQ(ZK(ZK_GetSerial)(serial.out()), 1);
    EXPECT_EQ(serial.text(), u"");
    uint16_t size = 7;
    // The size is written even though the call fails.
    EXPECT_EQ(ZK(ZK_GetMemorySize)(&size), 1);
    EXPECT_EQ(size, 0);
    Str data;
    EXPECT_EQ(ZK(ZK_GetDataHexBlock)(Str(u"1.2.3.4"), Str(u"1"), 0, 4, data.out()), 1);
    // The conversions and the descriptions work without _init.
    EXPECT_EQ(ZK(ZK_ConvStringToDelimiteredString)(Str(u"AB"), data.out(), 4, Str(u".")), 0);
    // "AB" padded to 4 fields gives 65 and 66 for the letters and 0 for each missing field.
    EXPECT_EQ(data.text(), u"65.66.0.0");
}

// A null out-pointer gives error 2, both as the return value of a ZK_ function and as the error
// number left by a void underscore function.
TEST(LibraryBoundaries, NullPointersAndNullTexts) {
    EXPECT_EQ(ZK(ZK_GetSerial)(nullptr), 2);
    EXPECT_EQ(ZK(ZK_GetDeviceCount)(nullptr), 2);
    U(ZKU_GetVersion, "_GetVersion")(nullptr);
    EXPECT_EQ(ZK(ZK_Get_ErrNo)(), 2);
    BSTR n = nullptr, d = nullptr;
    EXPECT_EQ(ZK(ZK_DecodePublicKey)(nullptr, &n, &d, nullptr), 2);
    // A NULL input text reads as empty.
    Str text;
    // With no input text, both of the 2 requested fields are padded with 0.
    EXPECT_EQ(ZK(ZK_ConvStringToDelimiteredString)(nullptr, text.out(), 2, Str(u".")), 0);
    EXPECT_EQ(text.text(), u"0.0");
}

// The description functions never change the error number, a NULL out-pointer included.
TEST(LibraryBoundaries, DescriptionsLeaveTheErrorNumber) {
    // The four description getters are fetched once; none of them may disturb error 61, which the
    // bad hashing type sets below.
    const auto descr = ZK(ZK_Get_ErrDescr);
    const auto descrFA = ZK(ZK_Get_ErrDescrFA);
    const auto udescr = U(ZKU_Get_ErrDescr, "_Get_ErrDescr");
    const auto udescrFA = U(ZKU_Get_ErrDescrFA, "_Get_ErrDescrFA");
    Str hash;
    // Hashing type 9 is rejected with 61, which then stays the error number through every
    // description call that follows.
    EXPECT_EQ(ZK(ZK_GetHashStr)(9, Str(u"abc"), hash.out()), 61);
    EXPECT_EQ(descr(nullptr), 61);
    EXPECT_EQ(descrFA(nullptr), 61);
    udescr(nullptr);
    udescrFA(nullptr);
    EXPECT_EQ(ZK(ZK_Get_ErrNo)(), 61);
    Str text;
    EXPECT_EQ(descr(text.out()), 61);
    EXPECT_EQ(text.text(), u"Invalid Hashing Type");
    EXPECT_EQ(ZK(ZK_Get_ErrNo)(), 61);
}

// A key whose DER is not exactly its layout's length is no key; N and D keep what they held.
TEST(LibraryBoundaries, TruncatedPublicKeyLeavesNAndD) {
    // N and D start as non-empty strings, so it is visible that a failed decode leaves them as
    // they were.
    Str n(u"old n"), d(u"old d"), der;
    // The DER output still receives the decoded bytes as hex, 30819B30, while the call returns 64.
    EXPECT_EQ(ZK(ZK_DecodePublicKey)(Str(u"MIGbMA=="), n.out(), d.out(), der.out()), 64);
    EXPECT_EQ(n.text(), u"old n");
    EXPECT_EQ(d.text(), u"old d");
    EXPECT_EQ(der.text(), u"30819B30");
    // Input that cannot be decoded at all gives 16, again without touching N or D.
    EXPECT_EQ(ZK(ZK_DecodePublicKey)(Str(u"@@@@"), n.out(), d.out(), der.out()), 16);
    EXPECT_EQ(n.text(), u"old n");
    EXPECT_EQ(d.text(), u"old d");
}

// Unlike the underscore forms, the ZK_ conversions take their output second and return 0 even when
// the input is bad, signalling that failure with an empty text.
TEST(LibraryConversions, OutParameterIsSecondAndConversionErrorsGiveEmptyText) {
    Str text;
    // The fields 72 and 105 become the characters 'H' and 'i'.
    EXPECT_EQ(ZK(ZK_ConvDelimiteredStringToString)(Str(u"72.105"), text.out(), 0, Str(u".")), 0);
    EXPECT_EQ(text.text(), u"Hi");
    EXPECT_EQ(ZK(ZK_ConvDelimiteredStringToString)(Str(u"72.x"), text.out(), 0, Str(u".")), 0);
    EXPECT_EQ(text.text(), u"");
    EXPECT_EQ(
        ZK(ZK_ConvDelimiteredStringToHexString)(Str(u"1.y"), text.out(), 0, Str(u"."), Str(u"")),
        0);
    EXPECT_EQ(text.text(), u"");
    // 0A1B2C3D split into 4 bytes gives 10.27.44.61.
    EXPECT_EQ(ZK(ZK_ConvHexStringToDelimiteredString)(Str(u"0A1B2C3D"), text.out(), 4, Str(u".")),
              0);
    EXPECT_EQ(text.text(), u"10.27.44.61");
    // "AB" padded to 3 bytes with the "-" separator gives 41-42-00.
    EXPECT_EQ(ZK(ZK_ConvStringToHEXString)(Str(u"AB"), text.out(), 3, Str(u"-")), 0);
    EXPECT_EQ(text.text(), u"41-42-00");
    EXPECT_EQ(ZK(ZK_ConvHEXStringToString)(Str(u"4142"), text.out(), 0), 0);
    EXPECT_EQ(text.text(), u"AB");
    Str r;
    U(ZKU_ConvDelimiteredStringToHexString, "_ConvDelimiteredStringToHexString")
    (r.out(), Str(u"10.27.44.61"), 4, Str(u"."), Str(u""));
    EXPECT_EQ(r.text(), u"0A1B2C3D");
}

// An empty token directory: _init succeeds with a count of 0, walking and naming fail with 1, and
// GetSerial, with no device selected, fails with 132.
TEST(LibraryRegistry, NoTokenPluggedIn) {
    VirtualTokens tokens;
    EXPECT_EQ(ZK(ZK_init)(), 0);
    int32_t count = -1;
    EXPECT_EQ(ZK(ZK_GetDeviceCount)(&count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ZK(ZK_GetFirstDevice)(), 1);
    Str name;
    EXPECT_EQ(ZK(ZK_Get_CurrDevName)(name.out()), 1);
    EXPECT_EQ(name.text(), u"");
    Str serial;
    // Once a registry exists, the serial query fails with 132 instead of the 1 seen before _init.
    EXPECT_EQ(ZK(ZK_GetSerial)(serial.out()), 132);
    ZK(ZK_finish)();
    // After _finish there is no registry again.
    EXPECT_EQ(ZK(ZK_GetFirstDevice)(), 1);
    EXPECT_EQ(ZK(ZK_GetSerial)(serial.out()), 1);
    // After _finish, a second _init returns 1, carried over from the failed GetSerial just before
    // it.
    EXPECT_EQ(ZK(ZK_init)(), 1);  // _init leaves the error number as it was
    count = -1;
    EXPECT_EQ(ZK(ZK_GetDeviceCount)(&count), 1);  // and so does the count
    EXPECT_EQ(count, 0);
    ZK(ZK_finish)();
}

TEST(LibraryOutParameters, ReplacedStringsAreFreed) {
    VirtualTokens tokens;
    tokens.create("a", "--serial 0A1B2C3D");
    ASSERT_EQ(ZK(ZK_init)(), 0);
    ASSERT_EQ(ZK(ZK_SelectDevice)(Str(u"10.27.44.61")), 0);
    Str serial;
    EXPECT_EQ(ZK(ZK_GetSerial)(serial.out()), 0);
    // Each call writes into the same Str, so the library must free the BSTR it replaces.
    EXPECT_EQ(ZK(ZK_GetSerial)(serial.out()), 0);  // the first string is freed, not leaked
    EXPECT_EQ(serial.text(), u"10.27.44.61");
    Str text;
    for (int i = 0; i < 3; ++i) {
        ZK(ZK_Get_ErrDescrFA)(text.out());
        // The loop alternates two functions on one string three times; the last write is the
        // version, and "8.2" is what a token created without --version reports.
        U(ZKU_GetVersion, "_GetVersion")(text.out());
    }
    EXPECT_EQ(text.text(), u"8.2");
    ZK(ZK_finish)();
}

// Two tokens; the walk goes from GetFirstDevice through GetNextDevice until a nonzero return,
// collecting serials in a set because the order is not checked.
TEST(LibraryOnVirtualToken, WalkSelectDataCipherAndErrors) {
    VirtualTokens tokens;
    tokens.create("a", std::string("--serial 0A1B2C3D --memory 64 --vid 1.2.3.4 --admin-pwd ") +
                           kAdmin + " --pin " + kPin);
    tokens.create("b", "--serial 00000001 --version 10.5");
    ASSERT_EQ(ZK(ZK_init)(), 0);
    int32_t count = 0;
    ZK(ZK_GetDeviceCount)(&count);
    EXPECT_EQ(count, 2);

    std::set<std::u16string> seen;
    Str serial;
    for (uint16_t e = ZK(ZK_GetFirstDevice)(); e == 0; e = ZK(ZK_GetNextDevice)()) {
        ZK(ZK_Get_CurrDevSerial)(serial.out());
        seen.insert(serial.text());
    }
    // Serial 00000001 reads as 0.0.0.1.
    EXPECT_EQ(seen, (std::set<std::u16string>{u"10.27.44.61", u"0.0.0.1"}));
    EXPECT_EQ(ZK(ZK_Get_ErrNo)(), 1);  // the walk ended

    // Selection also accepts the serial as hex text.
    ASSERT_EQ(ZK(ZK_SelectDevice)(Str(u"0A1B2C3D")), 0);
    Str text;
    EXPECT_EQ(ZK(ZK_Get_SelectedDevName)(text.out()), 0);
    EXPECT_EQ(text.text(), u"Zerda Token");
    uint16_t size = 0;
    EXPECT_EQ(ZK(ZK_GetMemorySize)(&size), 0);
    EXPECT_EQ(size, 64);
    EXPECT_EQ(ZK(ZK_GetMemorySizeEx)(text.out()), 0);
    EXPECT_EQ(text.text(), u"64 Bytes (Ansi only)");
    EXPECT_EQ(ZK(ZK_GetDeviceReady)(), 0);
    EXPECT_EQ(ZK(ZK_GetDeviceStatus)(), 0);

    const Str vid(u"1.2.3.4"), admin(std::u16string(kAdmin, kAdmin + std::strlen(kAdmin)));
    // The text "Salam " plus four Persian letters is 10 characters long; the "*" filler brings it
    // up to the 20-byte block written at offset 3, as the read-back shows.
    EXPECT_EQ(ZK(ZK_SetDataBlockStr)(vid, admin, 3, 20, Str(u"Salam \u0633\u0644\u0627\u0645"),
                                     Str(u"*")),
              0);
    EXPECT_EQ(ZK(ZK_GetDataBlockStr)(vid, admin, 3, 20, text.out()), 0);
    EXPECT_EQ(text.text(), u"Salam \u0633\u0644\u0627\u0645**********");
    EXPECT_EQ(ZK(ZK_SetDataByte)(vid, admin, 40, 0xAB), 0);
    uint8_t byte = 0;
    EXPECT_EQ(ZK(ZK_GetDataByte)(vid, admin, 40, &byte), 0);
    EXPECT_EQ(byte, 0xAB);
    // GetDataChar with these arguments returns 17.
    EXPECT_EQ(ZK(ZK_GetDataChar)(vid, admin, 0, text.out()), 17);

    const Str block(u"1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16");
    Str cipher, plain;
    // Mode 2 turns the 16-byte block into different text, and decrypting with the same mode
    // restores the original exactly.
    EXPECT_EQ(ZK(ZK_GetEncryption)(vid, admin, block, 2, cipher.out()), 0);
    EXPECT_NE(cipher.text(), block.text());
    EXPECT_EQ(ZK(ZK_GetDecryption)(vid, admin, cipher, 2, plain.out()), 0);
    EXPECT_EQ(plain.text(), block.text());

    // A wrong password: the token's status becomes the error number, described in both languages.
    EXPECT_EQ(ZK(ZK_GetDataHexBlock)(vid, Str(u"1.2.3"), 0, 4, text.out()), 12);
    // The description is read after the failed call and reflects error 12.
    ZK(ZK_Get_ErrDescr)(text.out());
    EXPECT_EQ(text.text(), u"Invalid VID or Password");
    ZK(ZK_finish)();
}

// The token has a PIN but no VID or admin password; the RSA functions use only the PIN.
TEST(LibraryOnVirtualToken, RsaKeySignatureAndPublicKey) {
    VirtualTokens tokens;
    tokens.create("a", std::string("--serial 0A1B2C3D --pin ") + kPin);
    ASSERT_EQ(ZK(ZK_init)(), 0);
    ASSERT_EQ(ZK(ZK_SelectDevice)(Str(u"0A1B2C3D")), 0);
    const Str pin(std::u16string(kPin, kPin + std::strlen(kPin))), empty(u""), msg(u"Pay 100");
    Str pub, sig, pem, n, d, der, cipher, plain;
    // With 64 as the size argument, the public key text is 256 hex characters and ends in 010001,
    // the exponent 65537.
    ASSERT_EQ(ZK(ZK_SetRSA)(pin, 64, pub.out()), 0);
    EXPECT_EQ(pub.text().size(), 256u);
    // narrow is enough here because the key text is ASCII hex.
    EXPECT_EQ(narrow(pub.text()).substr(250), "010001");
    ASSERT_EQ(ZK(ZK_GetSignature)(pin, msg, 4, empty, sig.out()), 0);
    EXPECT_EQ(sig.text().size(), 128u);
    EXPECT_EQ(ZK(ZK_VerifySignature)(4, msg, sig, empty), 0);
    ASSERT_EQ(ZK(ZK_GetPublicKey)(pem.out(), Str(u"10.27.44.61"), empty), 0);
    EXPECT_EQ(ZK(ZK_VerifySignature)(4, msg, sig, pem), 0);
    // The signature still verifies with an empty key argument or with the PEM text fetched by
    // serial; a changed message fails with 65.
    EXPECT_EQ(ZK(ZK_VerifySignature)(4, Str(u"Pay 900"), sig, pem), 65);
    EXPECT_EQ(ZK(ZK_DecodePublicKey)(pem, n.out(), d.out(), der.out()), 0);
    EXPECT_EQ(n.text() + d.text(), pub.text());
    EXPECT_EQ(ZK(ZK_RSAEncrypt)(1, msg, empty, pem, cipher.out()), 0);
    EXPECT_EQ(ZK(ZK_RSADecrypt)(2, cipher, pin, empty, plain.out()), 0);
    EXPECT_EQ(plain.text(), msg.text());
    Str hash;
    // Hash type 4 on "abc" gives the SHA-1 digest of "abc".
    EXPECT_EQ(ZK(ZK_GetHashStr)(4, Str(u"abc"), hash.out()), 0);
    EXPECT_EQ(hash.text(), u"A9993E364706816ABA3E25717850C26C9CD0D89D");
    ZK(ZK_finish)();
}

// Each ZK_ function returns its own call's outcome while other threads' calls fail: writers on
// their own blocks always get 0, the others always their own error.
TEST(LibraryThreads, EachCallReturnsItsOwnOutcome) {
    // Three writer threads each fill their own 20-byte block at offset 0, 100 or 200, while two
    // error threads repeat calls that must fail, each with its own error number, for as long as
    // any writer runs.
    VirtualTokens tokens;
    tokens.create(
        "a", std::string("--serial 0A1B2C3D --memory 512 --vid 1.2.3.4 --admin-pwd ") + kAdmin);
    ASSERT_EQ(ZK(ZK_init)(), 0);
    ASSERT_EQ(ZK(ZK_SelectDevice)(Str(u"0A1B2C3D")), 0);
    const Str vid(u"1.2.3.4"), admin(std::u16string(kAdmin, kAdmin + std::strlen(kAdmin)));
    constexpr int kRounds = 300;
    std::atomic<int> wrong{0};
    std::atomic<int> writersLeft{3};
    // Mismatches are counted in wrong, but only the first four are reported, to keep the output
    // short.
    auto expect = [&](uint16_t got, uint16_t want) {
        if (got != want && ++wrong < 5) ADD_FAILURE() << got << " instead of " << want;
    };
    std::vector<std::thread> threads;
    for (int w = 0; w < 3; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < kRounds; ++i) {
                // Forty copies of one letter from A to F: for example w=1 and i=2 give 'A'+3, that
                // is 'D'.
                const std::u16string hex(40, static_cast<char16_t>(u'A' + (i + w) % 6));
                expect(ZK(ZK_SetDataHexBlock)(vid, admin, static_cast<uint16_t>(100 * w), 20,
                                              Str(hex)),
                       0);
            }
            --writersLeft;
        });
    }
    for (int e = 0; e < 2; ++e) {
        threads.emplace_back([&] {
            Str text;
            // The error threads stop once all three writers have decremented writersLeft.
            while (writersLeft > 0) {
                expect(ZK(ZK_GetHashStr)(9, Str(u"abc"), text.out()), 61);
                expect(ZK(ZK_SetDataHexBlock)(vid, admin, 400, 4, Str(u"ZZ")), 2);  // not hex
                expect(ZK(ZK_GetDataChar)(vid, admin, 0, text.out()), 17);
                expect(ZK(ZK_GetDataHexBlock)(vid, admin, 600, 4, text.out()), 4);  // past the end
                // "0R" is not valid hex, so verification fails with 64.
                expect(ZK(ZK_VerifySignature)(4, Str(u"abc"), Str(u"0R"), Str(u"abcd")), 64);
            }
        });
    }
    for (auto& t : threads) t.join();
    // Zero means that every call, in every thread, returned exactly the outcome its own arguments
    // called for.
    EXPECT_EQ(wrong.load(), 0);
    ZK(ZK_finish)();
}

}  // namespace
