#include "platform/Registro.h"

namespace melkora::platform::registro {

std::optional<Nivel> nivelDeTexto(std::string_view texto) {
    std::string minusculo;
    for (char c : texto) {
        minusculo += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::pair<const char*, Nivel> niveis[] = {{"erro", Nivel::Erro},
                                                    {"aviso", Nivel::Aviso},
                                                    {"info", Nivel::Info},
                                                    {"detalhe", Nivel::Detalhe}};
    for (const auto& [nome, nivel] : niveis) {
        if (minusculo == nome) {
            return nivel;
        }
    }
    return std::nullopt;
}

const char* nomeNivel(Nivel nivel) {
    switch (nivel) {
        case Nivel::Erro:
            return "ERRO";
        case Nivel::Aviso:
            return "AVISO";
        case Nivel::Info:
            return "INFO";
        case Nivel::Detalhe:
            return "DETALHE";
    }
    return "?";
}

void acrescentarTexto(std::string& linha, std::string_view texto) {
    for (char c : texto) {
        linha += (c == '\r' || c == '\n') ? ' ' : c;
    }
}

std::string milissegundosDesde(std::chrono::steady_clock::time_point inicio) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - inicio)
                              .count()) +
           " ms";
}

}  // namespace melkora::platform::registro
