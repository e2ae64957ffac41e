// XZerdaToken: the in-process server's entry points. Loading the DLL opens no device; the class
// factory hands out clsLocalDevice objects, and registration writes the class, its ProgID and the
// type library embedded in the DLL.
#include <string>

#include "ZWGlobalObj.h"

using namespace zerda::activex;

namespace {

constexpr wchar_t kThreadingModel[] = L"Apartment";
constexpr wchar_t kVersion[] = L"9.0";
constexpr WORD kLibMajor = 9, kLibMinor = 0;
constexpr LCID kLibLcid = 0x0409;

struct RegistrationFailed {};

std::wstring guidText(REFGUID guid) {
    wchar_t text[40];
    StringFromGUID2(guid, text, 40);  // braced, upper case
    return text;
}

// The path written under InprocServer32: its short form when the path holds a space.
std::wstring serverPathForRegistry() {
    std::wstring path = modulePath();
    if (path.empty()) throw RegistrationFailed{};
    if (path.find(L' ') == std::wstring::npos) return path;
    wchar_t shortPath[MAX_PATH];
    const DWORD n = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) throw RegistrationFailed{};
    return std::wstring(shortPath, n);
}

// Creates HKCR\<key> and sets one string value (the default value when name is null).
void setValue(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, &handle, nullptr) != ERROR_SUCCESS)
        throw RegistrationFailed{};
    const LONG rc =
        RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    if (rc != ERROR_SUCCESS) throw RegistrationFailed{};
}

// Deletes HKCR\<key> (which has no subkeys by then); a key that is already gone is fine.
void deleteKey(const std::wstring& key) {
    const LONG rc = RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) throw RegistrationFailed{};
}

bool keyExists(const std::wstring& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

void registerTypeLibrary() {
    const std::wstring path = modulePath();
    ITypeLib* lib = loadTypeLibrary(path);
    if (!lib) throw RegistrationFailed{};
    const HRESULT hr = RegisterTypeLib(lib, const_cast<LPOLESTR>(path.c_str()), nullptr);
    lib->Release();
    if (FAILED(hr)) throw RegistrationFailed{};
}

void unregisterTypeLibrary() {
    const HRESULT hr = UnRegisterTypeLib(LIBID_Kestrin, kLibMajor, kLibMinor, kLibLcid, SYS_WIN32);
    // Not registered (any more) is not a failure: unregistering twice succeeds.
    if (FAILED(hr) && keyExists(L"TypeLib\\" + guidText(LIBID_Kestrin))) throw RegistrationFailed{};
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        moduleHandle = instance;
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        clearUserPwd();
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, CLSID_clsLocalDevice)) return CLASS_E_CLASSNOTAVAILABLE;
    return classFactory()->QueryInterface(riid, ppv);
}

STDAPI DllCanUnloadNow() {
    if (liveObjects.load() != 0 || factoryLocks.load() != 0) return S_FALSE;
    releaseTypeInfo();
    return S_OK;
}

STDAPI DllRegisterServer() {
    try {
        const std::wstring clsidKey = L"CLSID\\" + guidText(CLSID_clsLocalDevice);
        const std::wstring description;  // the coclass has no documentation string
        registerTypeLibrary();
        setValue(clsidKey, nullptr, description);
        setValue(clsidKey + L"\\InprocServer32", nullptr, serverPathForRegistry());
        setValue(clsidKey + L"\\InprocServer32", L"ThreadingModel", kThreadingModel);
        setValue(kProgID, nullptr, description);
        setValue(std::wstring(kProgID) + L"\\Clsid", nullptr, guidText(CLSID_clsLocalDevice));
        setValue(clsidKey + L"\\ProgID", nullptr, kProgID);
        setValue(clsidKey + L"\\Version", nullptr, kVersion);
        setValue(clsidKey + L"\\TypeLib", nullptr, guidText(LIBID_Kestrin));
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

STDAPI DllUnregisterServer() {
    try {
        const std::wstring clsidKey = L"CLSID\\" + guidText(CLSID_clsLocalDevice);
        unregisterTypeLibrary();
        deleteKey(clsidKey + L"\\TypeLib");
        deleteKey(clsidKey + L"\\Version");
        deleteKey(clsidKey + L"\\ProgID");
        deleteKey(std::wstring(kProgID) + L"\\Clsid");
        deleteKey(kProgID);
        deleteKey(clsidKey + L"\\InprocServer32");
        deleteKey(clsidKey);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}
