/*
 * Reads one column of a fetched row as text, as an integer or as a four-decimal amount. The
 * readers first turn null into an empty or zero result, then pick a conversion by the column's
 * type from the bytes at its offset. Integer columns carry a decimal scale that is adjusted in
 * integer arithmetic; for amounts, floating and text values first become a mantissa and a power of
 * ten, so rounding is decimal throughout. Blob content comes from a separate string, not from the
 * row. Unsupported types and numbers out of range throw.
 */
#include "platform/firebird/Valor.h"

#include <ibase.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "platform/Texto.h"
#include "platform/firebird/Cliente.h"

namespace melkora::fb {

namespace {

// Power of ten of Moeda's unit: 12.34 is held as 123400.
constexpr int kEscalaMoeda = -4;

// Copying the bytes lets the value sit at any address in the row, with no alignment needed.
template <class T>
T ler(const unsigned char* p) {
    T valor;
    std::memcpy(&valor, p, sizeof valor);
    return valor;
}

// Negating as unsigned gives the lowest int64 its magnitude, 2^63, which a signed negation could
// not hold.
std::uint64_t magnitude(std::int64_t v) {
    return v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

// v * 10^de written as w * 10^para; rounds half away from zero when digits are dropped.
std::optional<std::int64_t> reescalar(std::int64_t v, int de, int para) {
    int diferenca = de - para;
    for (; diferenca > 0; --diferenca) {
        // Checked before each multiplication, so overflow is reported and never happens: 5 going
        // from scale -2 to -4 becomes 50, then 500.
        if (v > std::numeric_limits<std::int64_t>::max() / 10 ||
            v < std::numeric_limits<std::int64_t>::min() / 10) {
            return std::nullopt;
        }
        v *= 10;
    }
    if (diferenca == 0) {
        return v;
    }
    if (-diferenca > 19) {
        return 0;  // |v| < 10^19: less than half of the unit
    }
    // At most 19 steps remain here, and 10^19 still fits in 64 unsigned bits; 10^20 would not.
    std::uint64_t potencia = 1;
    for (int k = 0; k < -diferenca; ++k) {
        potencia *= 10;
    }
    const std::uint64_t m = magnitude(v);
    std::uint64_t q = m / potencia;
    const std::uint64_t r = m % potencia;
    // Tests 2r >= potencia without doubling r, which could overflow. Going from scale -5 to -4,
    // 12345 gives q 1234 and r 5, and 5 >= 5 rounds up to 1235; -12345 gives -1235.
    if (r >= potencia - r) {
        ++q;
    }
    return v < 0 ? -static_cast<std::int64_t>(q) : static_cast<std::int64_t>(q);
}

std::string textoEscalado(std::int64_t v, int escala) {
    std::string digitos = std::to_string(magnitude(v));
    if (escala > 0) {
        digitos.append(static_cast<std::size_t>(escala), '0');
    } else if (escala < 0) {
        const auto casas = static_cast<std::size_t>(-escala);
        // Pads so that at least one digit stands before the point: 5 with scale -2 becomes "005"
        // and then "0.05". The sign is added last, so it does not count as a digit.
        if (digitos.size() <= casas) {
            digitos.insert(0, casas + 1 - digitos.size(), '0');
        }
        digitos.insert(digitos.size() - casas, ".");
    }
    return v < 0 ? "-" + digitos : digitos;
}

std::string_view semBrancos(std::string_view s) {
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    }
    while (!s.empty() && s.back() == ' ') {
        s.remove_suffix(1);
    }
    return s;
}

std::optional<std::int64_t> lerInteiro(std::string_view s) {
    s = semBrancos(s);
    if (!s.empty() && s.front() == '+') {
        // from_chars accepts a minus but not a plus sign.
        s.remove_prefix(1);
    }
    std::int64_t v = 0;
    auto [fim, erro] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be used up, so "12a" is refused, as are an empty text and a number
    // beyond 64 bits.
    if (s.empty() || erro != std::errc() || fim != s.data() + s.size()) {
        return std::nullopt;
    }
    return v;
}

// The value is mantissa * 10^expoente: 12.34 is 1234 with exponent -2.
struct Decimal {
    std::int64_t mantissa = 0;
    int expoente = 0;
};

// "[-+]digits[.digits][e[-+]digits]", at most 18 significant digits.
std::optional<Decimal> lerDecimal(std::string_view s) {
    s = semBrancos(s);
    bool negativo = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negativo = s.front() == '-';
        s.remove_prefix(1);
    }
    Decimal d;
    int significativos = 0;
    bool algumDigito = false;
    bool ponto = false;
    std::size_t i = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '.' && !ponto) {
            ponto = true;
        } else if (c >= '0' && c <= '9') {
            algumDigito = true;
            // Leading zeros are not significant: "0.0012" gives mantissa 12, exponent -4 and two
            // digits counted. The limit of 18 keeps the mantissa below 10^18, so it cannot
            // overflow.
            if (d.mantissa != 0 || c != '0') {
                if (++significativos > 18) {
                    return std::nullopt;
                }
            }
            d.mantissa = d.mantissa * 10 + (c - '0');
            if (ponto) {
                --d.expoente;
            }
        } else {
            break;
        }
    }
    if (!algumDigito) {
        return std::nullopt;
    }
    if (i < s.size()) {
        if (s[i] != 'e' && s[i] != 'E') {
            return std::nullopt;
        }
        std::string_view resto = s.substr(i + 1);
        // Needed for decimalMaisCurto too: to_chars writes large values in the form "1e+20".
        if (!resto.empty() && resto.front() == '+') {
            resto.remove_prefix(1);
        }
        int expoente = 0;
        auto [fim, erro] = std::from_chars(resto.data(), resto.data() + resto.size(), expoente);
        if (resto.empty() || erro != std::errc() || fim != resto.data() + resto.size() ||
            std::abs(expoente) > 400) {
            return std::nullopt;
        }
        d.expoente += expoente;
    }
    if (negativo) {
        d.mantissa = -d.mantissa;
    }
    return d;
}

template <class T>
std::string textoFlutuante(T v) {
    char buffer[64];
    auto [fim, erro] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, fim);
}

// The shortest decimal that reads back as v, so 0.1 counts as 0.1 and not as its binary value.
template <class T>
std::optional<Decimal> decimalMaisCurto(T v) {
    // Infinity and NaN have no decimal form; moeda reports the empty result as out of range.
    if (!std::isfinite(v)) {
        return std::nullopt;
    }
    char buffer[64];
    auto [fim, erro] =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific);
    // The shortest form of a double has at most 17 significant digits, within lerDecimal's limit.
    // 0.1 comes out as "1e-01": mantissa 1, exponent -1.
    return lerDecimal(std::string_view(buffer, static_cast<std::size_t>(fim - buffer)));
}

std::string doisDigitos(unsigned v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02u", v);
    return buffer;
}

std::string textoData(ISC_DATE dias) {
    using namespace std::chrono;
    // Day 0 of an ISC_DATE is 17 November 1858, so 1 gives "18.11.1858"; earlier dates are
    // negative counts.
    const year_month_day data{sys_days{year{1858} / November / 17} + days{dias}};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02u.%02u.%04d", static_cast<unsigned>(data.day()),
                  static_cast<unsigned>(data.month()), static_cast<int>(data.year()));
    return buffer;
}

std::string textoHora(ISC_TIME decimosDeMilesimo) {
    // Fractions of a second are cut, not rounded: 450619999 gives 45061 seconds, shown as
    // "12:31:01".
    const unsigned segundos = decimosDeMilesimo / ISC_TIME_SECONDS_PRECISION;
    return doisDigitos(segundos / 3600) + ":" + doisDigitos(segundos / 60 % 60) + ":" +
           doisDigitos(segundos % 60);
}

// This and the next two tests compare exact codes, so campo.tipo must come without the low bit
// that marks a nullable column in an XSQLVAR.
bool tipoInteiro(unsigned tipo) {
    return tipo == SQL_SHORT || tipo == SQL_LONG || tipo == SQL_INT64;
}

bool tipoTexto(unsigned tipo) {
    return tipo == SQL_TEXT || tipo == SQL_VARYING;
}

bool tipoFlutuante(unsigned tipo) {
    return tipo == SQL_FLOAT || tipo == SQL_DOUBLE || tipo == SQL_D_FLOAT;
}

Erro foraDoIntervalo(const Campo& campo) {
    return erroCliente("Valor fora do intervalo no campo '" + campo.nome + "'");
}

Erro naoConverte(const Campo& campo, const std::string& como) {
    return erroCliente("O campo '" + campo.nome + "' não pode ser lido como " + como);
}

}  // namespace

bool Valor::nulo() const {
    // A value without a row counts as null, so the readers return their empty result for it
    // without touching any data.
    return linha == nullptr || ler<std::int16_t>(linha + campo.offsetNulo) != 0;
}

namespace {

std::int64_t lerInteiroBruto(const Campo& campo, const unsigned char* dado) {
    switch (campo.tipo) {
        case SQL_SHORT:
            return ler<std::int16_t>(dado);
        case SQL_LONG:
            return ler<std::int32_t>(dado);
        // Callers test tipoInteiro first, so what is left here is SQL_INT64.
        default:
            return ler<std::int64_t>(dado);
    }
}

std::optional<Decimal> decimalFlutuante(const Campo& campo, const unsigned char* dado) {
    // Each type is converted at its own width: 0.1 stored as a float and widened to double would
    // read as 0.10000000149011612.
    return campo.tipo == SQL_FLOAT ? decimalMaisCurto(ler<float>(dado))
                                   : decimalMaisCurto(ler<double>(dado));
}

// Bytes per character of the multi-byte character sets whose CHAR values the server pads to
// their byte length (UNICODE_FSS, UTF8).
unsigned bytesPorCaractere(unsigned charset) {
    switch (charset) {
        case 3:
            return 3;
        case 4:
            return 4;
        default:
            return 1;
    }
}

// A CHAR(n) value holds n characters; with no connection character set, the server sends a
// multi-byte one padded to n times its longest character.
std::string charTexto(const Campo& campo, std::string bytes) {
    const unsigned largura = bytesPorCaractere(campo.charset);
    // Without valid UTF-8, characters cannot be counted, so the bytes are returned with all their
    // padding.
    if (largura == 1 || !platform::texto::utf8Valido(bytes)) {
        return bytes;
    }
    // A UTF8 CHAR(10) arrives as 40 bytes, and 40 / 4 gives 10 characters. "ação" takes 6 bytes,
    // so it is kept with 6 of its spaces, 12 bytes in all.
    std::size_t caracteres = campo.comprimento / largura;
    std::size_t fim = 0;
    while (fim < bytes.size() && caracteres > 0) {
        ++fim;
        while (fim < bytes.size() && (static_cast<unsigned char>(bytes[fim]) & 0xC0) == 0x80) {
            ++fim;
        }
        --caracteres;
    }
    bytes.resize(fim);
    return bytes;
}

std::string bytesTexto(const Campo& campo, const unsigned char* dado, const std::string* blob) {
    if (campo.tipo == SQL_VARYING) {
        // A VARYING value starts with a two-byte length, and the text after it has no terminator.
        const auto tamanho = ler<std::uint16_t>(dado);
        return std::string(reinterpret_cast<const char*>(dado) + 2, tamanho);
    }
    if (campo.tipo == SQL_TEXT) {
        return charTexto(campo,
                         std::string(reinterpret_cast<const char*>(dado), campo.comprimento));
    }
    return blob != nullptr ? *blob : std::string();
}

}  // namespace

std::string Valor::texto() const {
    if (nulo()) {
        return "";
    }
    const unsigned char* dado = linha + campo.offset;
    if (tipoInteiro(campo.tipo)) {
        return textoEscalado(lerInteiroBruto(campo, dado), campo.escala);
    }
    switch (campo.tipo) {
        case SQL_TEXT:
        case SQL_VARYING:
        case SQL_BLOB:
            // Conversion comes after bytesTexto, whose trimming relies on the lengths and the
            // encoding the server sent.
            return platform::texto::utf8OuCp1252(bytesTexto(campo, dado, blob));
        case SQL_FLOAT:
            return textoFlutuante(ler<float>(dado));
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return textoFlutuante(ler<double>(dado));
        case SQL_TYPE_DATE:
            return textoData(ler<ISC_DATE>(dado));
        case SQL_TYPE_TIME:
            return textoHora(ler<ISC_TIME>(dado));
        case SQL_TIMESTAMP: {
            const auto momento = ler<ISC_TIMESTAMP>(dado);
            return textoData(momento.timestamp_date) + " " + textoHora(momento.timestamp_time);
        }
        case SQL_BOOLEAN:
            return ler<FB_BOOLEAN>(dado) != 0 ? "True" : "False";
        default:
            throw naoConverte(campo, "texto");
    }
}

std::int64_t Valor::inteiro() const {
    if (nulo()) {
        return 0;
    }
    const unsigned char* dado = linha + campo.offset;
    if (tipoInteiro(campo.tipo)) {
        // Decimals are rounded, not cut: 1250 with scale -2 is 12.5 and gives 13, and -12.5 gives
        // -13.
        auto valor = reescalar(lerInteiroBruto(campo, dado), campo.escala, 0);
        if (!valor) {
            throw foraDoIntervalo(campo);
        }
        return *valor;
    }
    if (tipoTexto(campo.tipo)) {
        const std::string texto = platform::texto::utf8OuCp1252(bytesTexto(campo, dado, blob));
        // Text is stricter than a numeric column: "12.5" or a blank string throws instead of being
        // rounded or read as 0. The padding of a CHAR is ignored.
        auto valor = lerInteiro(texto);
        if (!valor) {
            throw erroCliente("'" + texto + "' não é um valor inteiro válido");
        }
        return *valor;
    }
    throw naoConverte(campo, "inteiro");
}

Moeda Valor::moeda() const {
    if (nulo()) {
        return {};
    }
    const unsigned char* dado = linha + campo.offset;
    // Stays empty for an infinite or NaN float and for an amount too large for 64 bits; both end
    // in the range error below.
    std::optional<std::int64_t> valor;
    if (tipoInteiro(campo.tipo)) {
        valor = reescalar(lerInteiroBruto(campo, dado), campo.escala, kEscalaMoeda);
    } else if (tipoFlutuante(campo.tipo)) {
        const auto decimal = decimalFlutuante(campo, dado);
        if (decimal) {
            valor = reescalar(decimal->mantissa, decimal->expoente, kEscalaMoeda);
        }
    } else if (tipoTexto(campo.tipo)) {
        const std::string texto = platform::texto::utf8OuCp1252(bytesTexto(campo, dado, blob));
        const auto decimal = lerDecimal(texto);
        if (!decimal) {
            throw erroCliente("'" + texto + "' não é um valor numérico válido");
        }
        // Extra decimals are rounded: "1.23456" is 123456 with exponent -5 and becomes 12346, that
        // is 1.2346.
        valor = reescalar(decimal->mantissa, decimal->expoente, kEscalaMoeda);
    } else {
        throw naoConverte(campo, "valor monetário");
    }
    if (!valor) {
        throw foraDoIntervalo(campo);
    }
    return Moeda{*valor};
}

}  // namespace melkora::fb
