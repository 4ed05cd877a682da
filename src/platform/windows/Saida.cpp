#include "platform/Saida.h"

#include <windows.h>

#include <io.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/windows/TextoLargo.h"

namespace melkora::platform::saida {

namespace {

bool escreverEm(std::FILE* fluxo, std::string_view texto) {
    if (std::fflush(fluxo) != 0) {
        return false;
    }
    // The stream's own handle: the standard handle, or the console opened for a window
    // program started from one.
    const int descritor = ::_fileno(fluxo);
    const auto alca = descritor >= 0 ? reinterpret_cast<HANDLE>(::_get_osfhandle(descritor))
                                     : INVALID_HANDLE_VALUE;
    DWORD modo = 0;
    if (alca == INVALID_HANDLE_VALUE || !::GetConsoleMode(alca, &modo)) {
        const bool inteiro = std::fwrite(texto.data(), 1, texto.size(), fluxo) == texto.size();
        return std::fflush(fluxo) == 0 && inteiro;
    }
    const std::wstring largo = windows::largo(texto);
    for (std::size_t feito = 0; feito < largo.size();) {
        // Older consoles refuse a single write much larger than this.
        const auto parte = static_cast<DWORD>(std::min<std::size_t>(largo.size() - feito, 8192));
        DWORD escritos = 0;
        if (!::WriteConsoleW(alca, largo.data() + feito, parte, &escritos, nullptr) ||
            escritos == 0) {
            return false;
        }
        feito += escritos;
    }
    return true;
}

}  // namespace

bool escrever(std::string_view texto) {
    return escreverEm(stdout, texto);
}

bool escreverErro(std::string_view texto) {
    return escreverEm(stderr, texto);
}

}  // namespace melkora::platform::saida
