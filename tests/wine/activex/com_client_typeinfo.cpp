// A compiled automation client reads clsLocalDevice's type information: the 49 members of the dual
// interface in vtable order with their DISPIDs, kinds, parameter counts and the defaults of the
// optional parameters, as a type-library browser shows them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com_client.h"

namespace {

// One expected row of the dual interface's function table; rows follow vtable order, so a row's
// index is also its GetFuncDesc index.
struct Member {
    const wchar_t* name;
    MEMBERID dispid;
    INVOKEKIND kind;
    short params;    // including the retval parameter
    short optional;  // parameters with a default
};

// There are 49 rows, one per FUNCDESC; UserPWD appears twice because its get and put accessors are
// separate functions that share DISPID 207.
const Member kMembers[] = {
    {L"GetFirstDevice", 226, INVOKE_FUNC, 0, 0},
    {L"GetNextDevice", 227, INVOKE_FUNC, 0, 0},
    {L"GetDeviceCount", 228, INVOKE_FUNC, 1, 0},
    {L"SelectDevice", 229, INVOKE_FUNC, 1, 0},
    {L"GetDeviceReady", 0x6003008A, INVOKE_FUNC, 0, 0},
    {L"GetDeviceStatus", 212, INVOKE_FUNC, 0, 0},
    {L"GetSerial", 0x60030088, INVOKE_FUNC, 1, 0},
    {L"GetVersion", 0x60030089, INVOKE_FUNC, 1, 0},
    {L"GetMemorySize", 0x600300A6, INVOKE_FUNC, 1, 0},
    {L"GetMemorySizeEx", 203, INVOKE_FUNC, 1, 0},
    {L"GetDataBlockStr", 0x6003008C, INVOKE_FUNC, 5, 0},
    {L"SetDataBlockStr", 0x6003008D, INVOKE_FUNC, 6, 1},
    {L"GetDataChar", 208, INVOKE_FUNC, 4, 0},
    {L"SetDataChar", 209, INVOKE_FUNC, 4, 0},
    {L"GetDataByte", 0x6003008E, INVOKE_FUNC, 4, 0},
    {L"SetDataByte", 0x6003008F, INVOKE_FUNC, 4, 0},
    {L"GetDataHEXBlock", 223, INVOKE_FUNC, 5, 0},
    {L"SetDataHEXBlock", 224, INVOKE_FUNC, 5, 0},
    {L"GetDecryption", 0x60030090, INVOKE_FUNC, 5, 0},
    {L"GetEncryption", 0x60030091, INVOKE_FUNC, 5, 0},
    {L"RSAEncrypt", 214, INVOKE_FUNC, 5, 1},
    {L"RSADecrypt", 215, INVOKE_FUNC, 5, 1},
    {L"GetPublicKey", 225, INVOKE_FUNC, 3, 2},
    {L"GetHashStr", 216, INVOKE_FUNC, 3, 0},
    {L"GetSignature", 217, INVOKE_FUNC, 5, 1},
    {L"VerifySignature", 218, INVOKE_FUNC, 4, 1},
    {L"ConvStringToDelimiteredString", 0x60030096, INVOKE_FUNC, 4, 2},
    {L"ConvDelimiteredStringToString", 0x60030097, INVOKE_FUNC, 4, 2},
    {L"ConvStringToHEXString", 219, INVOKE_FUNC, 4, 2},
    {L"ConvHEXStringToString", 220, INVOKE_FUNC, 3, 1},
    {L"ConvDelimiteredStringToHEXString", 221, INVOKE_FUNC, 5, 3},
    {L"ConvHEXStringToDelimiteredString", 222, INVOKE_FUNC, 4, 2},
    {L"ErrNo", 201, INVOKE_PROPERTYGET, 1, 0},
    {L"ErrDescr", 202, INVOKE_PROPERTYGET, 1, 0},
    {L"ErrDescrFA", 238, INVOKE_PROPERTYGET, 1, 0},
    {L"SetUserPWD", 205, INVOKE_FUNC, 2, 0},
    {L"SetUserKEY", 204, INVOKE_FUNC, 2, 0},
    {L"UserPWD", 207, INVOKE_PROPERTYGET, 1, 0},
    {L"UserPWD", 207, INVOKE_PROPERTYPUT, 1, 0},
    {L"DeviceName", 230, INVOKE_PROPERTYGET, 1, 0},
    {L"DeviceVer", 231, INVOKE_PROPERTYGET, 1, 0},
    {L"DeviceSerial", 232, INVOKE_PROPERTYGET, 1, 0},
    {L"SelectedName", 233, INVOKE_PROPERTYGET, 1, 0},
    {L"SelectedVer", 234, INVOKE_PROPERTYGET, 1, 0},
    {L"SelectedSerial", 235, INVOKE_PROPERTYGET, 1, 0},
    {L"Init", 236, INVOKE_FUNC, 0, 0},
    {L"SetRSA", 237, INVOKE_FUNC, 3, 0},
    {L"DecodePublicKey", 206, INVOKE_FUNC, 4, 0},
    {L"Finalize", 210, INVOKE_FUNC, 0, 0},
};

// The vtable view of the dual interface (the dispatch view holds IUnknown's and IDispatch's too).
ComPtr<ITypeInfo> vtableTypeInfo(IDispatch* object) {
    // GetTypeInfo yields the dispatch view; for a dual interface, implemented type -1 refers to
    // the vtable interface, which GetRefTypeInfo then opens.
    ComPtr<ITypeInfo> dispatchView, vtableView;
    EXPECT_EQ(object->GetTypeInfo(0, 0, dispatchView.out()), S_OK);
    HREFTYPE ref = 0;
    EXPECT_EQ(dispatchView->GetRefTypeOfImplType(-1, &ref), S_OK);
    EXPECT_EQ(dispatchView->GetRefTypeInfo(ref, vtableView.out()), S_OK);
    return vtableView;
}

std::wstring memberName(ITypeInfo* info, MEMBERID id) {
    BSTR name = nullptr;
    // Only the name is asked for, and the null pointers skip the doc string, help context and help
    // file; a failed call leaves name null and gives an empty string.
    info->GetDocumentation(id, &name, nullptr, nullptr, nullptr);
    std::wstring text = name ? name : L"";
    SysFreeString(name);
    return text;
}

}  // namespace

TEST(TypeInformation, InterfaceAttributesAndTheFortyNineMembers) {
    auto object = createByClsid();
    auto info = vtableTypeInfo(object.get());
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualIID(attr->guid, IID__clsLocalDevice));
    EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
    // In the vtable view cFuncs counts only the interface's own functions, so the IUnknown and
    // IDispatch methods are not among the 49.
    EXPECT_EQ(attr->cFuncs, 49);
    EXPECT_EQ(attr->wMajorVerNum, 9);
    EXPECT_EQ(attr->wMinorVerNum, 0);
    const WORD flags =
        TYPEFLAG_FDUAL | TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION;
    // All four listed flags must be set, and any other flags may be present as well.
    EXPECT_EQ(attr->wTypeFlags & flags, flags);
    // count is copied first because attr is no longer valid after ReleaseTypeAttr.
    const int count = attr->cFuncs;
    info->ReleaseTypeAttr(attr);

    // Stops the loop below from indexing past kMembers when the table and the type information
    // disagree in length.
    ASSERT_EQ(count, static_cast<int>(std::size(kMembers)));
    for (int i = 0; i < count; ++i) {
        const Member& want = kMembers[i];
        FUNCDESC* f = nullptr;
        ASSERT_EQ(info->GetFuncDesc(i, &f), S_OK);
        // Tags every failure in this iteration with the expected member's name.
        SCOPED_TRACE(want.name);
        EXPECT_EQ(memberName(info.get(), f->memid), want.name);
        EXPECT_EQ(f->memid, want.dispid);
        EXPECT_EQ(f->invkind, want.kind);
        EXPECT_EQ(f->cParams, want.params);
        // oVft is a byte offset: IUnknown's three and IDispatch's four methods come first, so
        // member i sits in slot 7 + i; with 8-byte pointers, member 0 is at 56.
        EXPECT_EQ(f->oVft, static_cast<short>((7 + i) * sizeof(void*)));  // after IDispatch
        // Counts the parameters that carry a default, to compare with the optional column.
        int withDefault = 0;
        for (int p = 0; p < f->cParams; ++p)
            if (f->lprgelemdescParam[p].paramdesc.wParamFlags & PARAMFLAG_FHASDEFAULT)
                ++withDefault;
        EXPECT_EQ(withDefault, want.optional);
        info->ReleaseFuncDesc(f);
    }
}

TEST(TypeInformation, DefaultValuesOfOptionalParameters) {
    auto object = createByClsid();
    auto info = vtableTypeInfo(object.get());
    // Only one of text and number applies, chosen by type.
    struct Default {
        const wchar_t* member;
        int param;
        VARTYPE type;
        const wchar_t* text;  // for VT_BSTR
        LONG number;          // for VT_I4
    };
    const Default defaults[] = {
        {L"SetDataBlockStr", 5, VT_BSTR, L" ", 0},
        {L"RSAEncrypt", 3, VT_BSTR, L"", 0},
        {L"GetPublicKey", 0, VT_BSTR, L"", 0},
        {L"GetPublicKey", 1, VT_BSTR, L"", 0},
        {L"GetSignature", 3, VT_BSTR, L"", 0},
        {L"VerifySignature", 3, VT_BSTR, L"", 0},
        {L"ConvStringToDelimiteredString", 1, VT_I4, nullptr, 16},
        {L"ConvStringToDelimiteredString", 2, VT_BSTR, L".", 0},
        {L"ConvStringToHEXString", 2, VT_BSTR, L" ", 0},
        {L"ConvDelimiteredStringToHEXString", 2, VT_BSTR, L".", 0},
        {L"ConvDelimiteredStringToHEXString", 3, VT_BSTR, L" ", 0},
    };
    for (const Default& d : defaults) {
        SCOPED_TRACE(std::wstring(d.member) + L" " + std::to_wstring(d.param));
        int index = -1;
        // The member is found by name, and the last match wins, which could matter only for the
        // doubled UserPWD; a name absent from kMembers leaves -1, which is not a valid function
        // index.
        for (int i = 0; i < static_cast<int>(std::size(kMembers)); ++i)
            if (std::wstring(kMembers[i].name) == d.member) index = i;
        FUNCDESC* f = nullptr;
        ASSERT_EQ(info->GetFuncDesc(index, &f), S_OK);
        // param is a zero-based index among the declared parameters, so GetPublicKey's 0 and 1 are
        // its first two.
        const PARAMDESC& pd = f->lprgelemdescParam[d.param].paramdesc;
        // A default needs the optional flag and a PARAMDESCEX, and the value is read from that
        // structure's varDefaultValue.
        ASSERT_TRUE(pd.wParamFlags & PARAMFLAG_FOPT);
        ASSERT_NE(pd.pparamdescex, nullptr);
        const VARIANT& v = pd.pparamdescex->varDefaultValue;
        EXPECT_EQ(V_VT(&v), d.type);
        if (d.type == VT_BSTR) {
            EXPECT_EQ(std::wstring(V_BSTR(&v)), d.text);
        } else {
            EXPECT_EQ(V_I4(&v), d.number);
        }
        info->ReleaseFuncDesc(f);
    }

    // The in-out parameters of DecodePublicKey and their names.
    FUNCDESC* f = nullptr;
    // 47 is DecodePublicKey's row in kMembers, so this literal must follow any reordering of that
    // table.
    ASSERT_EQ(info->GetFuncDesc(47, &f), S_OK);
    // Parameters 1 and 2 must be both in and out.
    for (int p : {1, 2})
        EXPECT_EQ(f->lprgelemdescParam[p].paramdesc.wParamFlags & (PARAMFLAG_FIN | PARAMFLAG_FOUT),
                  PARAMFLAG_FIN | PARAMFLAG_FOUT);
    BSTR names[5] = {};
    UINT got = 0;
    // GetNames returns the function name first and then the parameter names, so names[1] to
    // names[4] are the four parameters, checked together by one comparison.
    ASSERT_EQ(info->GetNames(f->memid, names, 5, &got), S_OK);
    ASSERT_EQ(got, 5u);
    EXPECT_EQ(std::wstring(names[1]) + names[2] + names[3] + names[4], L"sKeyNDValue");
    // Every returned BSTR is freed; slots that were never filled stay null from initialisation,
    // and SysFreeString ignores null.
    for (BSTR n : names) SysFreeString(n);
    info->ReleaseFuncDesc(f);
}
