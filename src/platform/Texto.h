#pragma once

#include <string>
#include <string_view>

// Small text helpers shared by the platform layer and the rules. Text is UTF-8 in std::string.
namespace melkora::platform::texto {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points
// above U+10FFFF).
bool utf8Valido(std::string_view bytes);

// The bytes as UTF-8: text that is valid UTF-8 is returned as it is; any other text is read as
// Windows-1252 as a whole (files and columns written on Windows without a character set).
std::string utf8OuCp1252(std::string_view bytes);

// Upper-cases the ASCII letters only; every other byte stays.
std::string maiusculasAscii(std::string_view texto);

// Equal ignoring the letter case of ASCII letters.
bool iguaisSemCaixa(std::string_view a, std::string_view b);

// Ends with `sufixo`, ignoring the letter case of ASCII letters.
bool terminaComSemCaixa(std::string_view texto, std::string_view sufixo);

// Without the blanks and tabs at both ends.
std::string aparar(std::string_view texto);

}  // namespace melkora::platform::texto
