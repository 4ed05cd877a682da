// A stand-in program for the tests: writes its command line, the window state it was asked to
// show ("janela: " and SW_* as a number, "janela: -" when none was given) and its environment
// (UTF-8, one item a line) to the file named by AUXILIAR_SAIDA, then stays for AUXILIAR_ESPERAR
// milliseconds (at most a minute), so the tests can look for it among the processes. With
// AUXILIAR_CLICAR, a window class, it clicks the OK button of that visible window instead, as
// UI automation and screen readers do (a BM_CLICK sent to it, nothing posted), and ends with 0
// once the window is gone (1 when there was none, 2 when it stays). AUXILIAR_CONSOLE names a
// file that gets "sim" when it runs attached to a console, else "não".
#include <windows.h>

#include <algorithm>
#include <string>

namespace {

std::wstring variavel(const wchar_t* nome) {
    wchar_t valor[1024] = {};
    const DWORD n = ::GetEnvironmentVariableW(nome, valor, 1024);
    return n > 0 && n < 1024 ? std::wstring(valor, n) : std::wstring();
}

void anexar(std::string& saida, std::wstring_view texto) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), bytes.data(), n,
                          nullptr, nullptr);
    saida += bytes;
    saida += '\n';
}

// The OK button of the visible window of class `classe`: clicked from this process.
int clicar(const std::wstring& classe) {
    HWND janela = nullptr;
    for (int i = 0; i < 100 && janela == nullptr; ++i) {
        janela = ::FindWindowW(classe.c_str(), nullptr);
        if (janela == nullptr || !::IsWindowVisible(janela)) {
            janela = nullptr;
            ::Sleep(100);
        }
    }
    if (janela == nullptr) {
        return 1;
    }
    ::SendMessageW(::GetDlgItem(janela, IDOK), BM_CLICK, 0, 0);
    for (int i = 0; i < 50 && ::IsWindow(janela); ++i) {
        ::Sleep(100);
    }
    return ::IsWindow(janela) ? 2 : 0;
}

}  // namespace

int main() {
    if (const std::wstring classe = variavel(L"AUXILIAR_CLICAR"); !classe.empty()) {
        return clicar(classe);
    }
    // Before the record, which the tests wait for.
    if (const std::wstring console = variavel(L"AUXILIAR_CONSOLE"); !console.empty()) {
        // CONOUT$ opens only in a process attached to a console (with a window or without).
        HANDLE saida = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        const std::string texto = saida != INVALID_HANDLE_VALUE ? "sim" : "n\xC3\xA3o";
        if (saida != INVALID_HANDLE_VALUE) {
            ::CloseHandle(saida);
        }
        HANDLE h =
            ::CreateFileW(console.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            DWORD escritos = 0;
            ::WriteFile(h, texto.data(), static_cast<DWORD>(texto.size()), &escritos, nullptr);
            ::CloseHandle(h);
        }
    }
    const std::wstring arquivo = variavel(L"AUXILIAR_SAIDA");
    if (!arquivo.empty()) {
        std::string saida;
        anexar(saida, ::GetCommandLineW());
        STARTUPINFOW inicio{};
        ::GetStartupInfoW(&inicio);
        anexar(saida, (inicio.dwFlags & STARTF_USESHOWWINDOW) != 0
                          ? L"janela: " + std::to_wstring(inicio.wShowWindow)
                          : std::wstring(L"janela: -"));
        wchar_t* bloco = ::GetEnvironmentStringsW();
        for (const wchar_t* p = bloco; p != nullptr && *p != L'\0'; p += wcslen(p) + 1) {
            anexar(saida, p);
        }
        ::FreeEnvironmentStringsW(bloco);
        // Written whole under a temporary name, then renamed: a reader never sees half of it.
        const std::wstring temporario = arquivo + L".parcial";
        HANDLE h =
            ::CreateFileW(temporario.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            DWORD escritos = 0;
            ::WriteFile(h, saida.data(), static_cast<DWORD>(saida.size()), &escritos, nullptr);
            ::CloseHandle(h);
            ::MoveFileExW(temporario.c_str(), arquivo.c_str(), MOVEFILE_REPLACE_EXISTING);
        }
    }
    const std::wstring espera = variavel(L"AUXILIAR_ESPERAR");
    if (!espera.empty()) {
        ::Sleep(std::min<DWORD>(static_cast<DWORD>(std::stoul(espera)), 60000));
    }
    return 0;
}
