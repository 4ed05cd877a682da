/*
 * Looks up one environment variable by its UTF-8 name and returns the value as UTF-8, or nullopt
 * when the system reports the name as not found.
 */
#include "platform/Variaveis.h"

#include <windows.h>

#include "platform/windows/TextoLargo.h"

namespace melkora::platform::variaveis {

// The wide environment: the C library's copy would hand back the ANSI code page's bytes.
std::optional<std::string> ler(const std::string& nome) {
    const std::wstring nomeLargo = windows::largo(nome);
    std::wstring valor(64, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD n = ::GetEnvironmentVariableW(nomeLargo.c_str(), valor.data(),
                                                  static_cast<DWORD>(valor.size()));
        if (n == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::string{};
        }
        // On success n leaves out the terminator; when the buffer is too small it is the size
        // needed with it, so a 100-character value gives 101 and the next pass fits.
        if (n < valor.size()) {
            valor.resize(n);
            return windows::utf8(valor);
        }
        valor.resize(n);
    }
}

}  // namespace melkora::platform::variaveis
