#pragma once

#include <windows.h>

#include <utility>

namespace melkora::platform::windows {

// Owner of a handle closed with CloseHandle.
class Alca {
public:
    explicit Alca(HANDLE alca = nullptr) : alca_(alca == INVALID_HANDLE_VALUE ? nullptr : alca) {}
    Alca(const Alca&) = delete;
    Alca& operator=(const Alca&) = delete;
    Alca(Alca&& outra) noexcept : alca_(std::exchange(outra.alca_, nullptr)) {}
    Alca& operator=(Alca&& outra) noexcept {
        if (this != &outra) {
            fechar();
            alca_ = std::exchange(outra.alca_, nullptr);
        }
        return *this;
    }
    ~Alca() { fechar(); }

    HANDLE get() const { return alca_; }
    explicit operator bool() const { return alca_ != nullptr; }
    // Closes now; false when CloseHandle failed (a write's error may only show here).
    bool fechar() {
        if (alca_ == nullptr) {
            return true;
        }
        return ::CloseHandle(std::exchange(alca_, nullptr)) != 0;
    }

private:
    HANDLE alca_;
};

}  // namespace melkora::platform::windows
