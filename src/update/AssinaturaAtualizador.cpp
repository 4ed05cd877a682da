#include "update/AssinaturaAtualizador.h"

#include "platform/Assinatura.h"

namespace melkora::update {

namespace {

int valorBase64(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

// Without blanks, tabs and line ends at both ends (a key pasted with its line end).
std::string_view semBrancos(std::string_view texto) {
    const auto inicio = texto.find_first_not_of(" \t\r\n");
    if (inicio == std::string_view::npos) {
        return {};
    }
    return texto.substr(inicio, texto.find_last_not_of(" \t\r\n") - inicio + 1);
}

}  // namespace

std::optional<std::string> DecodificarBase64(std::string_view texto) {
    if (texto.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t enchimento = 0;
    while (enchimento < 2 && enchimento < texto.size() &&
           texto[texto.size() - 1 - enchimento] == '=') {
        ++enchimento;
    }
    std::string bytes;
    unsigned acumulado = 0;
    int bits = 0;
    for (std::size_t i = 0; i < texto.size() - enchimento; ++i) {
        const int valor = valorBase64(texto[i]);
        if (valor < 0) {
            return std::nullopt;
        }
        acumulado = (acumulado << 6) | static_cast<unsigned>(valor);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((acumulado >> bits) & 0xFF);
        }
    }
    // The bits left over by the padding must be zero (one text for one value).
    if ((acumulado & ((1u << bits) - 1)) != 0) {
        return std::nullopt;
    }
    return bytes;
}

std::vector<std::string> ChavesAtualizador(const std::string& configuracao) {
    std::vector<std::string> chaves;
    std::size_t inicio = 0;
    while (inicio <= configuracao.size()) {
        std::size_t virgula = configuracao.find(',', inicio);
        if (virgula == std::string::npos) {
            virgula = configuracao.size();
        }
        const std::string_view item =
            semBrancos(std::string_view(configuracao).substr(inicio, virgula - inicio));
        if (auto chave = DecodificarBase64(item);
            chave && chave->size() == platform::assinatura::kTamanhoChaveEd25519) {
            chaves.push_back(std::move(*chave));
        }
        inicio = virgula + 1;
    }
    return chaves;
}

bool AssinaturaValida(std::string_view dados, std::string_view assinatura,
                      const std::vector<std::string>& chaves) {
    for (const std::string& chave : chaves) {
        if (platform::assinatura::verificarEd25519(dados, assinatura, chave)) {
            return true;
        }
    }
    return false;
}

}  // namespace melkora::update
