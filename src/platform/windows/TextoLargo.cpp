/*
 * Converts text in two calls each way: the first, without a buffer, returns the length needed, and
 * the second fills a string of exactly that size.
 */
#include "platform/windows/TextoLargo.h"

#include <windows.h>

#include <climits>
#include <stdexcept>

namespace melkora::platform::windows {

std::wstring largo(std::string_view utf8) {
    // The API treats a length of zero as an error, so empty text returns early.
    if (utf8.empty()) {
        return {};
    }
    if (utf8.size() > static_cast<std::size_t>(INT_MAX)) {
        throw std::length_error("texto longo demais");
    }
    const int tamanho = static_cast<int>(utf8.size());
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), tamanho, nullptr, 0);
    std::wstring saida(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), tamanho, saida.data(), n);
    return saida;
}

std::string utf8(std::wstring_view largo) {
    if (largo.empty()) {
        return {};
    }
    // One UTF-16 unit becomes at most three UTF-8 bytes (U+20AC takes three, a surrogate pair four
    // for its two units), so the result's length still fits an int.
    if (largo.size() > static_cast<std::size_t>(INT_MAX / 3)) {
        throw std::length_error("texto longo demais");
    }
    const int tamanho = static_cast<int>(largo.size());
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, largo.data(), tamanho, nullptr, 0, nullptr, nullptr);
    std::string saida(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, largo.data(), tamanho, saida.data(), n, nullptr, nullptr);
    return saida;
}

}  // namespace melkora::platform::windows
