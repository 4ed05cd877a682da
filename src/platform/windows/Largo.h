#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

// Win32 at the edge: wide (UTF-16) text for every W call, UTF-8 everywhere else, and owners of
// the system's handles.
namespace melkora::platform::windows {

// UTF-8 to UTF-16; bytes that are not valid UTF-8 become U+FFFD.
std::wstring largo(std::string_view utf8);
// UTF-16 to UTF-8; lone surrogates become U+FFFD.
std::string utf8(std::wstring_view largo);

// What an error code (GetLastError(), WinHTTP's) means, one line ending in "(erro N)": our
// words for the errors the program meets, else the system's text with its inserts left out.
std::string mensagemErro(DWORD codigo);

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
