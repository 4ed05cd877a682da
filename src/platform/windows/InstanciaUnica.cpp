#include "platform/InstanciaUnica.h"

#include <windows.h>

namespace melkora::platform {

namespace {

constexpr const wchar_t* kClasse = L"TApplication";
constexpr const wchar_t* kTitulo = L"melkora Assistente";

// The mark never shows and handles nothing itself.
LRESULT CALLBACK procedimentoMarca(HWND janela, UINT mensagem, WPARAM w, LPARAM l) {
    return ::DefWindowProcW(janela, mensagem, w, l);
}

class InstanciaUnicaWindows : public InstanciaUnica {
public:
    ~InstanciaUnicaWindows() override {
        if (marca_ != nullptr) {
            ::DestroyWindow(marca_);
        }
    }

    // FindWindowW compares the title ignoring letter case; this instance's own mark is skipped.
    bool outraEmExecucao() override {
        HWND janela = nullptr;
        while ((janela = ::FindWindowExW(nullptr, janela, kClasse, kTitulo)) != nullptr) {
            if (janela != marca_) {
                return true;
            }
        }
        return false;
    }

    void marcar() override {
        if (marca_ != nullptr) {
            return;
        }
        HINSTANCE modulo = ::GetModuleHandleW(nullptr);
        WNDCLASSEXW classe{};
        classe.cbSize = sizeof classe;
        classe.lpfnWndProc = procedimentoMarca;
        classe.hInstance = modulo;
        classe.lpszClassName = kClasse;
        // A class registered earlier in the process (a former mark) serves as well.
        if (!::RegisterClassExW(&classe) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            return;
        }
        // A top-level window, never shown: message-only windows are not found by FindWindow.
        marca_ = ::CreateWindowExW(WS_EX_TOOLWINDOW, kClasse, kTitulo, WS_POPUP, 0, 0, 0, 0,
                                   nullptr, nullptr, modulo, nullptr);
    }

private:
    HWND marca_ = nullptr;
};

}  // namespace

std::unique_ptr<InstanciaUnica> criarInstanciaUnicaWindows() {
    return std::make_unique<InstanciaUnicaWindows>();
}

}  // namespace melkora::platform
