#include "checks/Formatos.h"

namespace melkora::checks {

namespace {

// Decimal digits of a non-negative magnitude, grouped by three from the right.
std::string Agrupar(std::uint64_t valor, const std::string& separador) {
    std::string digitos = std::to_string(valor);
    std::string resultado;
    const std::size_t primeiro = digitos.size() % 3 == 0 ? 3 : digitos.size() % 3;
    resultado.append(digitos, 0, primeiro);
    for (std::size_t i = primeiro; i < digitos.size(); i += 3) {
        resultado += separador;
        resultado.append(digitos, i, 3);
    }
    return resultado;
}

std::uint64_t Magnitude(std::int64_t valor) {
    return valor < 0 ? 0 - static_cast<std::uint64_t>(valor) : static_cast<std::uint64_t>(valor);
}

}  // namespace

std::string FormatarQuantidade(std::int64_t valor, const platform::Regional& regional) {
    return (valor < 0 ? "-" : "") + Agrupar(Magnitude(valor), regional.separadorMilhar);
}

std::string FormatarValor(fb::Moeda valor, const platform::Regional& regional) {
    // Four decimals down to two: a tie at half a cent is rounded half away from zero
    // (0,005 gives 0,01 and -0,005 gives -0,01), as people round money by hand.
    const std::uint64_t milesimos = Magnitude(valor.decimosDeMilesimo);
    const std::uint64_t centavos = milesimos / 100 + (milesimos % 100 >= 50 ? 1 : 0);
    const std::string decimais =
        std::to_string(centavos % 100 / 10) + std::to_string(centavos % 10);
    // The sign goes before the whole text, and an amount that rounds to zero has none.
    const bool negativo = valor.decimosDeMilesimo < 0 && centavos > 0;
    return (negativo ? "-R$ " : "R$ ") + Agrupar(centavos / 100, regional.separadorMilhar) +
           regional.separadorDecimal + decimais;
}

std::string DataSql(std::chrono::year_month_day data) {
    const auto doisDigitos = [](unsigned valor) {
        return std::string{static_cast<char>('0' + valor / 10 % 10),
                           static_cast<char>('0' + valor % 10)};
    };
    std::string ano = std::to_string(static_cast<int>(data.year()));
    ano.insert(0, ano.size() < 4 ? 4 - ano.size() : 0, '0');
    return "'" + doisDigitos(static_cast<unsigned>(data.day())) + "." +
           doisDigitos(static_cast<unsigned>(data.month())) + "." + ano + "'";
}

}  // namespace melkora::checks
