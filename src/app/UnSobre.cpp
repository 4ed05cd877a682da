#include "app/UnSobre.h"

#include <ctime>
#include <stdexcept>

namespace melkora::app {

namespace {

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

std::string TextoVersao(const std::tm& modificacao, const platform::Regional& regional) {
    const std::string dataHora = Formatar(regional.formatoDataCurta, modificacao) + " " +
                                 Formatar(regional.formatoHoraLonga, modificacao);
    return "Versão: " + SemUltimosCaracteres(dataHora, 3);
}

}  // namespace melkora::app
