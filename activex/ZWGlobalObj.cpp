// ZWGlobalObj: the object's IUnknown, IDispatch (from the embedded type library), IObjectSafety and
// ISupportErrorInfo; the process-wide UserPWD text; the class factory of clsLocalDevice.
#include "ZWGlobalObj.h"

#include <mutex>
#include <new>

namespace zerda::activex {

// DllMain stores the DLL's instance handle here at process attach. modulePath passes it to
// GetModuleFileNameW, so the path it gets is this DLL's and not the host executable's.
HINSTANCE moduleHandle = nullptr;
// Each TclsLocalDevice constructor increments this and each destructor decrements it.
// DllCanUnloadNow answers S_FALSE while it is nonzero.
std::atomic<long> liveObjects{0};
// LockServer adds one for TRUE and subtracts one for FALSE. Any nonzero value also keeps
// DllCanUnloadNow at S_FALSE.
std::atomic<long> factoryLocks{0};

namespace {

// This lock guards userPwdText. The text is one value for the whole process, so a value put
// through one object is read back through every other object.
std::mutex userPwdLock;
std::u16string userPwdText;

std::mutex typeInfoLock;
// typeInfo loads this on first use, and it keeps one counted reference until releaseTypeInfo. Both
// functions take typeInfoLock, so a load and a release never interleave.
ITypeInfo* cachedTypeInfo = nullptr;

// Safe for untrusted callers and safe for untrusted data.
constexpr DWORD kSupportedSafety =
    INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;

}  // namespace

// The copy is taken while the lock is held, so the caller's string stays valid when another thread
// changes the text.
std::u16string userPwd() {
    std::lock_guard lock(userPwdLock);
    return userPwdText;
}

void setUserPwd(std::u16string_view text) {
    std::lock_guard lock(userPwdLock);
    userPwdText.assign(text);
}

// DllMain calls this at process detach.
void clearUserPwd() {
    std::lock_guard lock(userPwdLock);
    userPwdText.clear();
}

// When the buffer is too small, GetModuleFileNameW fills it and returns MAX_PATH. So n >= MAX_PATH
// counts as failure, like 0, and the empty result tells callers there is no path.
std::wstring modulePath() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(moduleHandle, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    return std::wstring(path, n);
}

ITypeLib* loadTypeLibrary(const std::wstring& path) {
    ITypeLib* lib = nullptr;
    // REGKIND_NONE loads the type library embedded in the module without writing registry entries.
    // Registration is a separate step done through RegisterTypeLib.
    if (path.empty() || FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib))) return nullptr;
    return lib;
}

// The pointer returned is borrowed: the cache holds the counted reference, so GetTypeInfo AddRefs
// it before handing it out. A load that fails caches nothing and is tried again on the next call.
ITypeInfo* typeInfo() {
    std::lock_guard lock(typeInfoLock);
    if (cachedTypeInfo) return cachedTypeInfo;
    ITypeLib* lib = loadTypeLibrary(modulePath());
    if (!lib) return nullptr;
    lib->GetTypeInfoOfGuid(IID__clsLocalDevice, &cachedTypeInfo);
    // The cached type info is counted on its own, so the library reference from LoadTypeLibEx is
    // dropped here.
    lib->Release();
    return cachedTypeInfo;
}

// DllCanUnloadNow calls this once no objects or factory locks remain. Resetting the pointer to
// null makes the next typeInfo call load the library again.
void releaseTypeInfo() {
    std::lock_guard lock(typeInfoLock);
    if (cachedTypeInfo) cachedTypeInfo->Release();
    cachedTypeInfo = nullptr;
}

// ---- TclsLocalDevice: IUnknown, IDispatch, IObjectSafety, ISupportErrorInfo -----------------

TclsLocalDevice::TclsLocalDevice() {
    ++liveObjects;
}

TclsLocalDevice::~TclsLocalDevice() {
    --liveObjects;
}

// IUnknown, IDispatch and the dual interface all return the same _clsLocalDevice pointer. This
// gives the object one identity when callers compare IUnknown pointers.
HRESULT TclsLocalDevice::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, IID__clsLocalDevice)) {
        *ppv = static_cast<_clsLocalDevice*>(this);
    } else if (IsEqualIID(riid, IID_IObjectSafety)) {
        *ppv = static_cast<IObjectSafety*>(this);
    } else if (IsEqualIID(riid, IID_ISupportErrorInfo)) {
        *ppv = static_cast<ISupportErrorInfo*>(this);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Each successful query adds one reference, which the caller must Release. A failed query
    // leaves *ppv null and the count unchanged.
    AddRef();
    return S_OK;
}

ULONG TclsLocalDevice::AddRef() {
    return ++refs_;
}

// The new count is kept in a local because refs_ cannot be read after delete this.
ULONG TclsLocalDevice::Release() {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT TclsLocalDevice::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT TclsLocalDevice::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    // GetTypeInfoCount reports a single type info, so only index 0 is accepted.
    if (index != 0) return DISP_E_BADINDEX;
    ITypeInfo* ti = typeInfo();
    if (!ti) return TYPE_E_CANTLOADLIBRARY;
    ti->AddRef();
    *info = ti;
    return S_OK;
}

HRESULT TclsLocalDevice::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                       DISPID* ids) {
    // IDispatch requires riid to be IID_NULL. Any other value is rejected before the type library
    // is loaded.
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* ti = typeInfo();
    if (!ti) return TYPE_E_CANTLOADLIBRARY;
    return DispGetIDsOfNames(ti, names, count, ids);
}

// The type information calls the dual interface's vtable: defaults of optional parameters, named
// arguments, by-reference in-out arguments and error information work as automation hosts expect.
HRESULT TclsLocalDevice::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                VARIANT* result, EXCEPINFO* excep, UINT* argErr) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* ti = typeInfo();
    if (!ti) return TYPE_E_CANTLOADLIBRARY;
    return DispInvoke(static_cast<_clsLocalDevice*>(this), ti, id, flags, params, result, excep,
                      argErr);
}

HRESULT TclsLocalDevice::GetInterfaceSafetyOptions(REFIID riid, DWORD* supported, DWORD* enabled) {
    return GetSafetyOptions(riid, supported, enabled);
}

HRESULT TclsLocalDevice::SetInterfaceSafetyOptions(REFIID riid, DWORD mask, DWORD enabled) {
    return SetSafetyOptions(riid, mask, enabled);
}

HRESULT TclsLocalDevice::GetSafetyOptions(REFIID riid, DWORD* supported, DWORD* enabled) {
    if (!supported || !enabled) return E_POINTER;
    IUnknown* probe = nullptr;
    // The probe only checks that riid is an interface this object answers to. The reference it
    // adds is released straight away.
    const HRESULT hr = QueryInterface(riid, reinterpret_cast<void**>(&probe));
    if (FAILED(hr)) {
        *supported = 0;
        *enabled = 0;
        return hr;
    }
    // Stored bits outside the supported pair are masked off. For example, a stored 0x7 is reported
    // as 0x3.
    probe->Release();
    *supported = kSupportedSafety;
    *enabled = safetyOptions_ & kSupportedSafety;
    return S_OK;
}

HRESULT TclsLocalDevice::SetSafetyOptions(REFIID riid, DWORD mask, DWORD enabled) {
    IUnknown* probe = nullptr;
    const HRESULT hr = QueryInterface(riid, reinterpret_cast<void**>(&probe));
    if (FAILED(hr)) return hr;
    probe->Release();
    // Only bits present in both mask and enabled are kept. For example, mask 0x3 with enabled 0x1
    // stores 0x1. One value covers every interface riid can name.
    safetyOptions_ = mask & enabled;
    return S_OK;
}

HRESULT TclsLocalDevice::InterfaceSupportsErrorInfo(REFIID riid) {
    // Only the dual interface claims error information, which matches the GUID that publishError
    // sets.
    return IsEqualIID(riid, IID__clsLocalDevice) ? S_OK : S_FALSE;
}

// ---- The class factory -------------------------------------------------------------------------

namespace {

// Every creation request makes a new object (multiple instancing). The factory lives as long as
// the process and is not counted as a live object; LockServer keeps the server loaded.
class LocalDeviceFactory final : public IClassFactory {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is a static object that is never deleted, so these two calls keep no count and
    // return fixed nonzero values.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // Because of nothrow, a failed allocation yields null here instead of an exception
        // crossing the COM boundary.
        auto* object = new (std::nothrow) TclsLocalDevice();
        if (!object) return E_OUTOFMEMORY;
        // The QueryInterface result is returned unchanged. For an unsupported riid the caller gets
        // E_NOINTERFACE and a null *ppv.
        const HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();  // the caller's reference (if any) is the only one left
        return hr;
    }

    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock)
            ++factoryLocks;
        else
            --factoryLocks;
        return S_OK;
    }
};

// This has static storage, so it exists before DllGetClassObject can hand out its address and
// lasts until the module unloads.
LocalDeviceFactory factory;

}  // namespace

IClassFactory* classFactory() {
    return &factory;
}

}  // namespace zerda::activex
