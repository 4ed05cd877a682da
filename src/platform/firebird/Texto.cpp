/*
 * Turns bytes from the database into UTF-8. The choice is made for the whole string: if every
 * sequence is valid UTF-8 the bytes are kept, and a single bad one makes all of them be read as
 * Windows-1252.
 */
#include "platform/firebird/Texto.h"

#include <array>
#include <cstdint>

namespace melkora::fb {

namespace {

// Code points of the bytes 0x80 to 0x9F; the five unassigned ones map to the C1 controls, as
// Windows itself maps them.
constexpr std::array<char32_t, 32> kFaixa80 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Three bytes are enough, since the callers pass single bytes or entries of kFaixa80, all below
// 0x10000. For example, 0x20AC becomes E2 82 AC.
void escreverUtf8(char32_t c, std::string& saida) {
    if (c < 0x80) {
        saida += static_cast<char>(c);
    } else if (c < 0x800) {
        saida += static_cast<char>(0xC0 | (c >> 6));
        saida += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        saida += static_cast<char>(0xE0 | (c >> 12));
        saida += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        saida += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool continuacao(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

}  // namespace

bool utf8Valido(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        char32_t c = 0;
        char32_t minimo = 0;
        if ((b & 0xE0) == 0xC0) {
            extra = 1;
            c = b & 0x1F;
            minimo = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            c = b & 0x0F;
            minimo = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            c = b & 0x07;
            minimo = 0x10000;
        } else {
            return false;
        }
        // i + extra is the index of the sequence's last byte, so a character cut off at the end is
        // rejected before reading past it.
        if (i + extra >= bytes.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto seguinte = static_cast<unsigned char>(bytes[i + k]);
            if (!continuacao(seguinte)) {
                return false;
            }
            c = (c << 6) | (seguinte & 0x3F);
        }
        // Rejects overlong forms, surrogates and values beyond Unicode. C0 80 decodes to 0, below
        // its minimum of 0x80, so it fails.
        if (c < minimo || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

std::string deWindows1252(std::string_view bytes) {
    std::string saida;
    saida.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // Outside 0x80 to 0x9F the byte is its own code point: E7 is written as C3 A7.
        escreverUtf8(b >= 0x80 && b <= 0x9F ? kFaixa80[b - 0x80] : char32_t{b}, saida);
    }
    return saida;
}

std::string textoDoBanco(std::string_view bytes) {
    return utf8Valido(bytes) ? std::string(bytes) : deWindows1252(bytes);
}

}  // namespace melkora::fb
