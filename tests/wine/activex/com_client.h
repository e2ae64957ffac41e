// Helpers of the compiled automation client: an owning interface pointer and object creation
// through COM, as any client creates clsLocalDevice.
#pragma once

#include <objsafe.h>
#include <oleauto.h>
#include <windows.h>

#include "XZerdaToken_h.h"

template <typename T>
class ComPtr {
  public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    ~ComPtr() { reset(); }
    void reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    T** out() {
        reset();
        return &p_;
    }
    void** outVoid() { return reinterpret_cast<void**>(out()); }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    T* p_ = nullptr;
};

// An owned BSTR argument (a string literal is no BSTR: it has no length prefix).
class Bstr {
  public:
    explicit Bstr(const wchar_t* text) : b_(SysAllocString(text)) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(b_); }
    operator BSTR() const { return b_; }

  private:
    BSTR b_;
};

inline ComPtr<_clsLocalDevice> createByClsid() {
    ComPtr<_clsLocalDevice> object;
    CoCreateInstance(CLSID_clsLocalDevice, nullptr, CLSCTX_INPROC_SERVER, IID__clsLocalDevice,
                     object.outVoid());
    return object;
}
