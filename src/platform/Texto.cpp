/*
 * Brings bytes of uncertain encoding to UTF-8, and compares and trims text without regard to the
 * locale. Decoding tests the whole text as strict UTF-8 and otherwise takes all of it as
 * Windows-1252, never a mix of the two. The case helpers change ASCII letters only, so the bytes
 * of longer UTF-8 characters pass through them untouched.
 */
#include "platform/Texto.h"

#include <array>
#include <cstdint>

namespace melkora::platform::texto {

namespace {

// Windows-1252 bytes 0x80 to 0x9F. The five bytes the code page leaves undefined map to the
// C1 control of the same value, as Windows' own conversion does.
constexpr std::array<char32_t, 32> kCp1252Alto = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void anexarUtf8(std::string& saida, char32_t ponto) {
    if (ponto < 0x80) {
        saida += static_cast<char>(ponto);
    } else if (ponto < 0x800) {
        saida += static_cast<char>(0xC0 | (ponto >> 6));
        saida += static_cast<char>(0x80 | (ponto & 0x3F));
    } else {
        // Windows-1252 needs no more than three bytes.
        saida += static_cast<char>(0xE0 | (ponto >> 12));
        // The mask keeps this byte's own six bits: 0x20AC comes out as E2 82 AC.
        saida += static_cast<char>(0x80 | ((ponto >> 6) & 0x3F));
        saida += static_cast<char>(0x80 | (ponto & 0x3F));
    }
}

char asciiMaiuscula(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool ehBrancoOuTab(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

bool utf8Valido(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto b0 = static_cast<std::uint8_t>(bytes[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t tamanho = 0;
        // The lead byte can narrow the range of the second byte only; later bytes take the full
        // 0x80 to 0xBF.
        std::uint8_t min1 = 0x80;
        std::uint8_t max1 = 0xBF;
        // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they end in the last else, as
        // does a continuation byte with no lead.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            tamanho = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            tamanho = 3;
            if (b0 == 0xE0) {
                min1 = 0xA0;  // overlong
            } else if (b0 == 0xED) {
                max1 = 0x9F;  // surrogates
            }
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            tamanho = 4;
            if (b0 == 0xF0) {
                min1 = 0x90;  // overlong
            } else if (b0 == 0xF4) {
                max1 = 0x8F;  // above U+10FFFF
            }
        } else {
            return false;
        }
        // Must come before the reads below: a character cut off at the end makes the text invalid.
        if (n - i < tamanho) {
            return false;
        }
        const auto b1 = static_cast<std::uint8_t>(bytes[i + 1]);
        if (b1 < min1 || b1 > max1) {
            return false;
        }
        for (std::size_t k = 2; k < tamanho; ++k) {
            const auto bk = static_cast<std::uint8_t>(bytes[i + k]);
            if (bk < 0x80 || bk > 0xBF) {
                return false;
            }
        }
        i += tamanho;
    }
    return true;
}

std::string utf8OuCp1252(std::string_view bytes) {
    // A single bad byte fails the whole text, and its well-formed characters are then converted
    // byte by byte too.
    if (utf8Valido(bytes)) {
        return std::string(bytes);
    }
    std::string saida;
    saida.reserve(bytes.size() + bytes.size() / 2);
    for (char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b < 0x80) {
            saida += c;
        } else if (b < 0xA0) {
            anexarUtf8(saida, kCp1252Alto[b - 0x80]);
        } else {
            // From 0xA0 up the byte equals its code point: 0xE7 becomes C3 A7.
            anexarUtf8(saida, b);
        }
    }
    return saida;
}

std::string maiusculasAscii(std::string_view texto) {
    std::string saida(texto);
    for (char& c : saida) {
        c = asciiMaiuscula(c);
    }
    return saida;
}

bool iguaisSemCaixa(std::string_view a, std::string_view b) {
    // Equal sizes also keep b[i] within bounds in the loop.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiMaiuscula(a[i]) != asciiMaiuscula(b[i])) {
            return false;
        }
    }
    return true;
}

bool terminaComSemCaixa(std::string_view texto, std::string_view sufixo) {
    // The size test comes first so that the subtraction cannot wrap; an empty suffix matches every
    // text.
    return texto.size() >= sufixo.size() &&
           iguaisSemCaixa(texto.substr(texto.size() - sufixo.size()), sufixo);
}

std::string aparar(std::string_view texto) {
    std::size_t inicio = 0;
    std::size_t fim = texto.size();
    while (inicio < fim && ehBrancoOuTab(texto[inicio])) {
        ++inicio;
    }
    // For a text of blanks alone, inicio has already reached fim, so this loop does not run and
    // the result is empty.
    while (fim > inicio && ehBrancoOuTab(texto[fim - 1])) {
        --fim;
    }
    return std::string(texto.substr(inicio, fim - inicio));
}

}  // namespace melkora::platform::texto
