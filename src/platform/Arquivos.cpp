#include "platform/Arquivos.h"

namespace melkora::platform::arquivos {

std::string nomeArquivoNovo(std::string_view nome, unsigned numero) {
    return "." + std::string(nome) + "." + std::to_string(numero) + ".tmp";
}

bool ehNomeArquivoNovo(std::string_view arquivo, std::string_view nome) {
    const std::string_view fim = ".tmp";
    const std::size_t prefixo = nome.size() + 2;  // "." + nome + "."
    if (arquivo.size() <= prefixo + fim.size() || arquivo[0] != '.' ||
        arquivo.substr(1, nome.size()) != nome || arquivo[prefixo - 1] != '.' ||
        !arquivo.ends_with(fim)) {
        return false;
    }
    const std::string_view numero = arquivo.substr(prefixo, arquivo.size() - prefixo - fim.size());
    return numero.size() <= 10 && numero.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace melkora::platform::arquivos
