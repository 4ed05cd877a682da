#include "platform/PaginaSistema.h"

#include <windows.h>

#include <climits>
#include <cwchar>
#include <stdexcept>

#include "platform/windows/MensagemErro.h"
#include "platform/windows/TextoLargo.h"

namespace melkora::platform::texto {

namespace {

// The system's ANSI code page, as the system's own programs (Notepad) take it: the registry's
// ACP, which "Use Unicode UTF-8 for worldwide language support" sets to 65001 while the
// locale's default stays 1252. GetACP() answers for this process only, which the manifest makes
// UTF-8. Without that value, the system locale's default; a locale without one keeps UTF-8.
UINT paginaDoSistema() {
    wchar_t texto[16]{};
    DWORD tamanho = sizeof texto;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage",
                       L"ACP", RRF_RT_REG_SZ, nullptr, texto, &tamanho) == ERROR_SUCCESS) {
        wchar_t* fim = nullptr;
        const unsigned long pagina = std::wcstoul(texto, &fim, 10);
        if (fim != texto && *fim == L'\0' && pagina != CP_ACP && ::IsValidCodePage(pagina)) {
            return static_cast<UINT>(pagina);
        }
    }
    UINT pagina = 0;
    if (::GetLocaleInfoW(::GetSystemDefaultLCID(),
                         LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                         reinterpret_cast<LPWSTR>(&pagina), sizeof pagina / sizeof(wchar_t)) == 0 ||
        pagina == CP_ACP) {
        return CP_UTF8;
    }
    return pagina;
}

}  // namespace

std::string paraPaginaSistema(std::string_view utf8) {
    const UINT pagina = paginaDoSistema();
    if (pagina == CP_UTF8 || utf8.empty()) {
        return std::string(utf8);
    }
    const std::wstring largo = windows::largo(utf8);
    if (largo.size() > static_cast<std::size_t>(INT_MAX / 4)) {
        throw std::length_error("texto longo demais");
    }
    const int tamanho = static_cast<int>(largo.size());
    // No WC_NO_BEST_FIT_CHARS: the best fit is what the system's own programs would write.
    const int n =
        ::WideCharToMultiByte(pagina, 0, largo.data(), tamanho, nullptr, 0, nullptr, nullptr);
    if (n <= 0) {
        throw std::runtime_error("não foi possível converter o texto para a página de código " +
                                 std::to_string(pagina) + ": " +
                                 windows::mensagemErro(::GetLastError()));
    }
    std::string saida(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(pagina, 0, largo.data(), tamanho, saida.data(), n, nullptr, nullptr);
    return saida;
}

}  // namespace melkora::platform::texto
