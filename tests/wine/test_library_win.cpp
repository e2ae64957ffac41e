// LZerdaToken.dll as a Windows program loads it: LoadLibrary, every export of lib/exports.txt found
// under its undecorated name with GetProcAddress, and a few called through stdcall pointers on a
// virtual token (a wrong calling convention would unbalance the stack and crash the caller).
#include <gtest/gtest.h>
#include <windows.h>
// windows.h first: oleauto.h needs its types.
#include <oleauto.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/TempDir.h"
#include "tests/support/VirtualTokenFixture.h"

namespace zerda {
namespace {

// Keeps the library loaded for one test's scope. get casts through void* because GetProcAddress
// returns a generic function pointer, and it gives null when the name is not exported.
class Dll {
  public:
    Dll() : module_(LoadLibraryA(ZERDA_LIBRARY)) {}
    ~Dll() {
        if (module_) FreeLibrary(module_);
    }
    bool loaded() const { return module_ != nullptr; }
    template <typename F>
    F* get(const char* name) const {
        return reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }

  private:
    HMODULE module_;
};

using NoArgs = uint16_t __stdcall();
using CountFn = uint16_t __stdcall(int32_t*);
using SelectFn = uint16_t __stdcall(BSTR);
using TextFn = uint16_t __stdcall(BSTR*);
using UTextFn = void __stdcall(BSTR*);
using UNoArgs = void __stdcall();
using UErrNoFn = uint8_t __stdcall();
using ConvFn = uint16_t __stdcall(BSTR, BSTR*, uint16_t, BSTR);

// Uses the stored length, so embedded nulls are kept; a null BSTR reads as empty.
std::u16string text(BSTR b) {
    return b ? std::u16string(reinterpret_cast<const char16_t*>(b), SysStringLen(b)) : u"";
}

// Owns one SysAllocString copy; as a temporary argument it is freed at the end of the full
// expression, after the call.
class Bstr {
  public:
    explicit Bstr(const char16_t* s) : b_(SysAllocString(reinterpret_cast<const OLECHAR*>(s))) {}
    ~Bstr() { SysFreeString(b_); }
    BSTR get() const { return b_; }

  private:
    BSTR b_;
};

TEST(LibraryWin, EveryListedExportResolvesByItsUndecoratedName) {
    Dll dll;
    ASSERT_TRUE(dll.loaded()) << ZERDA_LIBRARY;
    std::ifstream list(ZERDA_EXPORT_LIST);
    int count = 0;
    for (std::string name; std::getline(list, name);) {
        if (name.empty()) continue;
        ++count;
        EXPECT_NE(dll.get<void>(name.c_str()), nullptr) << name;
        // The stdcall-decorated form name@4 must not resolve, so exports are found only by their
        // plain names.
        EXPECT_EQ(dll.get<void>((name + "@4").c_str()), nullptr) << name;
    }
    // The line count is fixed as well, so entries dropped from the list also fail the test.
    EXPECT_EQ(count, 94);
}

TEST(LibraryWin, CallsThroughStdcallPointersOnAVirtualToken) {
    testing::TempDir dir;
    ASSERT_TRUE(vtoken::createTokenFile(dir.file("t.token"), testing::provisionedState()));
    // The variable points at the directory with the single token file before the library is loaded
    // and initialised.
    ASSERT_EQ(_putenv_s("ZERDA_VIRTUAL_TOKENS", dir.path().c_str()), 0);
    Dll dll;
    ASSERT_TRUE(dll.loaded());

    ASSERT_EQ(dll.get<NoArgs>("ZK_init")(), 0);
    int32_t count = -1;
    EXPECT_EQ(dll.get<CountFn>("ZK_GetDeviceCount")(&count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(dll.get<SelectFn>("ZK_SelectDevice")(Bstr(u"0A1B2C3D").get()), 0);
    BSTR out = nullptr;
    EXPECT_EQ(dll.get<TextFn>("ZK_GetSerial")(&out), 0);
    EXPECT_EQ(text(out), u"10.27.44.61");
    dll.get<UTextFn>("_GetVersion")(&out);  // replaces (and frees) what out holds
    EXPECT_EQ(dll.get<UErrNoFn>("_Get_ErrNo")(), 0);
    EXPECT_EQ(text(out), u"8.2");
    // An unknown serial fails with 1, and fetching the Persian error description returns the same
    // code.
    EXPECT_EQ(dll.get<SelectFn>("ZK_SelectDevice")(Bstr(u"9.9.9.9").get()), 1);
    EXPECT_EQ(dll.get<TextFn>("ZK_Get_ErrDescrFA")(&out), 1);
    EXPECT_EQ(text(out), u"قفل/شناسه پيدا نشد");
    EXPECT_EQ(
        dll.get<ConvFn>("ZK_ConvStringToHEXString")(Bstr(u"سلام").get(), &out, 0, Bstr(u"-").get()),
        0);
    EXPECT_EQ(text(out), u"D3-E1-C7-E3");  // Windows-1256 in the Persian locale
    SysFreeString(out);
    dll.get<UNoArgs>("_finish")();
    EXPECT_EQ(dll.get<TextFn>("ZK_GetSerial")(nullptr), 2);
    // Cleared so later tests in this process do not look in this directory.
    _putenv_s("ZERDA_VIRTUAL_TOKENS", "");
}

}  // namespace
}  // namespace zerda
