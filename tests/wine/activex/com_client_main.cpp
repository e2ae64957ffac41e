// A compiled automation client of XZerdaToken.dll, registered with regsvr32 by the test's driver:
// creation through COM by CLSID and ProgID, calls through the dual vtable and through
// IDispatch::Invoke, IObjectSafety, error information support, the server's unload answer and an
// unknown class. The driver provides one virtual token, serial 0A1B2C3D.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "com_client.h"

namespace {

// Copies the text by the BSTR's stored length, so embedded nulls survive, then frees b; a null
// BSTR gives an empty string, and b must not be used afterwards.
std::wstring take(BSTR b) {
    std::wstring text = b ? std::wstring(b, SysStringLen(b)) : std::wstring();
    SysFreeString(b);
    return text;
}

// Calls a member by DISPID with positional arguments given in call order.
HRESULT invoke(IDispatch* object, DISPID id, WORD flags, std::initializer_list<VARIANT> args,
               VARIANT* result) {
    // Invoke takes positional arguments last-first in rgvarg, so {a, b} is stored as b, a.
    std::vector<VARIANT> reversed(args.begin(), args.end());
    std::reverse(reversed.begin(), reversed.end());
    // No named arguments: rgdispidNamedArgs is null and cNamedArgs is 0.
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    return object->Invoke(id, IID_NULL, 0, flags, &params, result, nullptr, nullptr);
}

// A text argument borrowing the caller's BSTR (Invoke only reads it).
VARIANT text(const Bstr& s) {
    // The VARIANT shares the BSTR that s owns without copying it, so s must outlive every call
    // that uses it, and this VARIANT must not be cleared.
    VARIANT v;
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = s;
    return v;
}

// An export of the server that COM has loaded into this process.
template <typename F>
F serverExport(const char* name) {
    // The module is looked up without being loaded, so only a server that COM has already mapped
    // into this process is reached.
    return reinterpret_cast<F>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"XZerdaToken.dll"), name)));
}

HRESULT callDllCanUnloadNow() {
    const auto fn = serverExport<HRESULT(WINAPI*)()>("DllCanUnloadNow");
    // A missing export gives E_FAIL, which is neither of the S_OK and S_FALSE answers that the
    // unloading test expects.
    return fn ? fn() : E_FAIL;
}

}  // namespace

TEST(Creation, ByClsidAndByProgId) {
    auto byClsid = createByClsid();
    ASSERT_TRUE(byClsid);
    CLSID clsid{};
    // The ProgID must resolve to the same CLSID that createByClsid uses.
    ASSERT_EQ(CLSIDFromProgID(L"Kestrin.clsLocalDevice", &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_clsLocalDevice));
    ComPtr<IDispatch> byProgId;
    ASSERT_EQ(
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, byProgId.outVoid()),
        S_OK);
    ComPtr<ISupportErrorInfo> errorInfo;
    ASSERT_EQ(byProgId->QueryInterface(IID_ISupportErrorInfo, errorInfo.outVoid()), S_OK);
    // Error information is reached through the IDispatch obtained by ProgID and must be claimed
    // for the dual interface, while IPersist is refused.
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID__clsLocalDevice), S_OK);
    ComPtr<IUnknown> none;
    EXPECT_EQ(byProgId->QueryInterface(IID_IPersist, none.outVoid()), E_NOINTERFACE);
}

TEST(Creation, UnknownClassIsNotAvailable) {
    const auto getClassObject =
        serverExport<HRESULT(WINAPI*)(REFCLSID, REFIID, void**)>("DllGetClassObject");
    ASSERT_NE(getClassObject, nullptr);
    // The out pointer is preset to a non-null value, so the check below proves that the failing
    // call clears it.
    void* factory = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject(IID_IPersist, IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(factory, nullptr);
    // A known class asked for something other than IClassFactory gives E_NOINTERFACE rather than
    // CLASS_E_CLASSNOTAVAILABLE.
    EXPECT_EQ(getClassObject(CLSID_clsLocalDevice, IID_IPersist, &factory), E_NOINTERFACE);
}

TEST(Calls, DualVtableAndInvokeGiveTheSameResults) {
    auto object = createByClsid();
    ASSERT_TRUE(object);
    ASSERT_EQ(object->Init(), S_OK);
    ASSERT_EQ(object->SelectDevice(Bstr(L"10.27.44.61")), S_OK);
    LONG err = -1;
    ASSERT_EQ(object->get_ErrNo(&err), S_OK);
    ASSERT_EQ(err, 0);

    BSTR serial = nullptr;
    ASSERT_EQ(object->GetSerial(&serial), S_OK);
    VARIANT result;
    VariantInit(&result);
    // The same GetSerial, reached by its DISPID through Invoke, must return the text that the
    // vtable call returned.
    ASSERT_EQ(invoke(object.get(), 0x60030088, DISPATCH_METHOD, {}, &result), S_OK);
    ASSERT_EQ(V_VT(&result), VT_BSTR);
    EXPECT_EQ(take(V_BSTR(&result)), L"10.27.44.61");
    EXPECT_EQ(take(serial), L"10.27.44.61");

    // Optional parameters left out of Invoke take the type library's defaults (16, " ").
    const Bstr ab(L"AB");
    BSTR hex = nullptr;
    // The vtable call passes 16 and a space explicitly, and Invoke passes only the text; ab is a
    // named Bstr because text() only borrows it for both calls.
    ASSERT_EQ(object->ConvStringToHEXString(ab, 16, Bstr(L" "), &hex), S_OK);
    VariantInit(&result);
    ASSERT_EQ(invoke(object.get(), 219, DISPATCH_METHOD, {text(ab)}, &result), S_OK);
    EXPECT_EQ(take(V_BSTR(&result)), take(hex));

    // Names to DISPIDs, properties, and the error number of a failed call in both views.
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"VerifySignature"),
                        const_cast<LPOLESTR>(L"sPublicKey")};
    DISPID ids[2] = {};
    ASSERT_EQ(object->GetIDsOfNames(IID_NULL, names, 2, 0, ids), S_OK);
    EXPECT_EQ(ids[0], 218);
    EXPECT_EQ(ids[1], 3);
    // An unknown serial still returns S_OK; the failure shows only in ErrNo, here 1, and in its
    // description, which both views must agree on.
    ASSERT_EQ(object->SelectDevice(Bstr(L"9.9.9.9")), S_OK);
    VariantInit(&result);
    ASSERT_EQ(invoke(object.get(), 201, DISPATCH_PROPERTYGET, {}, &result), S_OK);
    EXPECT_EQ(V_I4(&result), 1);
    VariantInit(&result);
    ASSERT_EQ(invoke(object.get(), 202, DISPATCH_PROPERTYGET, {}, &result), S_OK);
    BSTR description = nullptr;
    ASSERT_EQ(object->get_ErrDescr(&description), S_OK);
    EXPECT_EQ(take(V_BSTR(&result)), take(description));

    // UserPWD: put through Invoke, get through the vtable; GetMemorySize widened to a long.
    const Bstr pw(L"pw");
    VARIANT pwd = text(pw);
    DISPID put = DISPID_PROPERTYPUT;
    // A property put carries one named argument, DISPID_PROPERTYPUT, so cNamedArgs is 1 and
    // rgdispidNamedArgs points at put.
    DISPPARAMS params{&pwd, &put, 1, 1};
    ASSERT_EQ(
        object->Invoke(207, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr),
        S_OK);
    BSTR read = nullptr;
    ASSERT_EQ(object->get_UserPWD(&read), S_OK);
    EXPECT_EQ(take(read), L"pw");
    ASSERT_EQ(object->SelectDevice(Bstr(L"10.27.44.61")), S_OK);
    LONG size = 0;
    ASSERT_EQ(object->GetMemorySize(&size), S_OK);
    VariantInit(&result);
    // Through Invoke the result arrives as VT_I4 and must equal the vtable's LONG value of 256.
    ASSERT_EQ(invoke(object.get(), 0x600300A6, DISPATCH_METHOD, {}, &result), S_OK);
    EXPECT_EQ(V_VT(&result), VT_I4);
    EXPECT_EQ(V_I4(&result), size);
    EXPECT_EQ(size, 256);
    ASSERT_EQ(object->Finalize(), S_OK);
}

TEST(ObjectSafety, ReportsAndStoresTheOptions) {
    auto object = createByClsid();
    ComPtr<IObjectSafety> safety;
    ASSERT_EQ(object->QueryInterface(IID_IObjectSafety, safety.outVoid()), S_OK);
    // Both outputs start at 99, so the assertions show that each call writes them.
    DWORD supported = 99, enabled = 99;
    ASSERT_EQ(safety->GetInterfaceSafetyOptions(IID__clsLocalDevice, &supported, &enabled), S_OK);
    EXPECT_EQ(supported, 3u);
    EXPECT_EQ(enabled, 0u);
    // The stored enabled mask of 1 must also be reported when the options are read back through
    // IID_IDispatch.
    ASSERT_EQ(safety->SetInterfaceSafetyOptions(IID__clsLocalDevice, 3, 1), S_OK);
    ASSERT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
    EXPECT_EQ(enabled, 1u);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IPersist, 3, 3), E_NOINTERFACE);
    // An unknown interface gives E_NOINTERFACE and zeroes both outputs; a null supported pointer
    // gives E_POINTER.
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IPersist, &supported, &enabled), E_NOINTERFACE);
    EXPECT_EQ(supported, 0u);
    EXPECT_EQ(enabled, 0u);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID__clsLocalDevice, nullptr, &enabled), E_POINTER);
}

TEST(Unloading, OnlyWithoutObjectsAndLocks) {
    {
        auto object = createByClsid();
        ASSERT_TRUE(object);
        // A live object keeps the server loaded; once the scope releases it, unloading is allowed.
        EXPECT_EQ(callDllCanUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(callDllCanUnloadNow(), S_OK);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_clsLocalDevice, CLSCTX_INPROC_SERVER, nullptr,
                               IID_IClassFactory, factory.outVoid()),
              S_OK);
    // A server lock alone, with no object, must also block unloading until the matching
    // LockServer(FALSE).
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(callDllCanUnloadNow(), S_FALSE);
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(callDllCanUnloadNow(), S_OK);
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // A single-threaded apartment is entered before any test creates objects and left only after
    // all tests finish; every ComPtr is released inside its own test, before CoUninitialize.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int rc = RUN_ALL_TESTS();
    CoUninitialize();
    return rc;
}
