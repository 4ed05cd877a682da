#pragma once

#include <objbase.h>

#include <utility>

namespace melkora::platform::windows {

// COM for the calling thread while the object lives (single-threaded apartment, as the shell's
// objects want); a thread where COM was already set up keeps it.
class IniciarCom {
public:
    IniciarCom() : resultado_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~IniciarCom() {
        if (SUCCEEDED(resultado_)) {
            ::CoUninitialize();
        }
    }
    IniciarCom(const IniciarCom&) = delete;
    IniciarCom& operator=(const IniciarCom&) = delete;

private:
    HRESULT resultado_;
};

// Owner of one COM interface pointer.
template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() {
        if (p_ != nullptr) {
            p_->Release();
        }
    }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    // Where a creating call writes the pointer.
    void** saida() { return reinterpret_cast<void**>(&p_); }

private:
    T* p_ = nullptr;
};

}  // namespace melkora::platform::windows
