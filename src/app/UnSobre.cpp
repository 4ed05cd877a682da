#include "app/UnSobre.h"

#include <ctime>
#include <stdexcept>

namespace melkora::app {

namespace {

std::tm CamposData(std::chrono::local_seconds instante) {
    using namespace std::chrono;
    const local_days dia = floor<days>(instante);
    const year_month_day data{dia};
    const hh_mm_ss hora{instante - dia};
    std::tm campos{};
    campos.tm_year = static_cast<int>(data.year()) - 1900;
    campos.tm_mon = static_cast<int>(static_cast<unsigned>(data.month())) - 1;
    campos.tm_mday = static_cast<int>(static_cast<unsigned>(data.day()));
    campos.tm_hour = static_cast<int>(hora.hours().count());
    campos.tm_min = static_cast<int>(hora.minutes().count());
    campos.tm_sec = static_cast<int>(hora.seconds().count());
    campos.tm_wday = static_cast<int>(weekday{dia}.c_encoding());
    campos.tm_yday = static_cast<int>((dia - local_days{data.year() / January / 1}).count());
    campos.tm_isdst = -1;
    return campos;
}

std::string Formatar(const std::string& formato, const std::tm& campos) {
    if (formato.empty()) {
        return {};
    }
    // strftime's 0 means "too small" or "empty result"; a marker tells them apart.
    const std::string comMarca = formato + "|";
    std::string saida(64, '\0');
    for (;;) {
        const std::size_t n = std::strftime(saida.data(), saida.size(), comMarca.c_str(), &campos);
        if (n > 0) {
            saida.resize(n - 1);
            return saida;
        }
        if (saida.size() > 4096) {
            throw std::runtime_error("Formato de data inválido: " + formato);
        }
        saida.resize(saida.size() * 2);
    }
}

// Removes `quantos` characters (not bytes: the formats may hold UTF-8) from the end.
std::string SemUltimosCaracteres(std::string texto, std::size_t quantos) {
    for (std::size_t i = 0; i < quantos && !texto.empty(); ++i) {
        std::size_t fim = texto.size() - 1;
        while (fim > 0 && (static_cast<unsigned char>(texto[fim]) & 0xC0) == 0x80) {
            --fim;
        }
        texto.resize(fim);
    }
    return texto;
}

}  // namespace

std::string TextoVersao(std::chrono::local_seconds modificacao,
                        const platform::Regional& regional) {
    const std::tm campos = CamposData(modificacao);
    const std::string dataHora = Formatar(regional.formatoDataCurta, campos) + " " +
                                 Formatar(regional.formatoHoraLonga, campos);
    return "Versão: " + SemUltimosCaracteres(dataHora, 3);
}

}  // namespace melkora::app
