#include "platform/PaginaSistema.h"

#include <windows.h>

#include <climits>
#include <stdexcept>

#include "platform/windows/Largo.h"

namespace melkora::platform::texto {

namespace {

// The system locale's ANSI code page: GetACP() answers for the process, UTF-8 by its manifest.
// A locale without one (Unicode only), or a system set to UTF-8, keeps UTF-8.
UINT paginaDoSistema() {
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
