/*
 * Decides whether a downloaded updater may be used, by one of two independent routes.
 * AtualizadorConfiavel takes the system's verdict on the file's signature and then narrows it by
 * the thumbprints in the signers setting. The other route decodes the base64 keys of a setting
 * with ChavesAtualizador and hands them to AssinaturaValida for a detached Ed25519 signature. Both
 * settings go through the same comma splitter, and no state is kept between calls.
 */
#include "update/AssinaturaAtualizador.h"

#include <algorithm>
#include <string>

#include "platform/Assinatura.h"
#include "platform/Registro.h"

namespace melkora::update {

namespace {

// Gives -1 for anything outside the alphabet, '=' included, so padding in the middle of a text
// makes the decoder refuse it.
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

// The items between commas, without blanks at their ends, empty ones included.
std::vector<std::string_view> itens(std::string_view configuracao) {
    std::vector<std::string_view> r;
    std::size_t inicio = 0;
    // The <= allows one more pass at the very end: "A," gives "A" and an empty item, and an empty
    // setting gives one empty item.
    while (inicio <= configuracao.size()) {
        std::size_t virgula = configuracao.find(',', inicio);
        if (virgula == std::string_view::npos) {
            virgula = configuracao.size();
        }
        r.push_back(semBrancos(configuracao.substr(inicio, virgula - inicio)));
        inicio = virgula + 1;
    }
    return r;
}

constexpr std::size_t kDigitosImpressao = 64;

}  // namespace

std::vector<std::string> AssinantesAtualizador(const std::string& configuracao) {
    std::vector<std::string> impressoes;
    for (std::string_view item : itens(configuracao)) {
        std::string digitos;
        bool valido = true;
        for (char c : item) {
            if (c == ' ' || c == '\t' || c == ':') {
                continue;
            }
            if (c >= 'a' && c <= 'f') {
                // AssinanteAceito compares thumbprints exactly, so the digits are brought to a
                // single case here.
                c = static_cast<char>(c - 'a' + 'A');
            }
            if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
                valido = false;
                break;
            }
            digitos += c;
        }
        if (valido && digitos.size() == kDigitosImpressao) {
            impressoes.push_back(std::move(digitos));
        }
    }
    return impressoes;
}

std::size_t ItensConfiguracao(const std::string& configuracao) {
    const auto todos = itens(configuracao);
    return static_cast<std::size_t>(
        std::count_if(todos.begin(), todos.end(), [](std::string_view i) { return !i.empty(); }));
}

bool AssinanteAceito(const std::string& impressaoDigital, const std::string& configuracao) {
    // Counts the raw items, not the valid thumbprints. With "abc" there is one item but an empty
    // list, so every signer is refused; testing the list for emptiness would accept them all
    // instead.
    if (ItensConfiguracao(configuracao) == 0) {
        return true;
    }
    const auto lista = AssinantesAtualizador(configuracao);
    return !impressaoDigital.empty() &&
           std::find(lista.begin(), lista.end(), impressaoDigital) != lista.end();
}

bool AtualizadorConfiavel(const std::string& arquivo, const std::string& assinantes,
                          bool porHttps) {
    const auto r = platform::assinatura::verificarAssinaturaCodigo(arquivo);
    std::string linha = "atualização: assinatura de " + arquivo + ": assinante ";
    linha += r.assinante.empty() ? std::string("nenhum") : "\"" + r.assinante + "\"";
    if (!r.impressaoDigital.empty()) {
        linha += " (SHA-256 " + r.impressaoDigital + ")";
    }
    linha += ", " + r.motivo + ", " + std::to_string(r.duracao.count()) +
             " ms (revogação só do cache local)";
    if (!r.confiavel) {
        platform::registro::erro(linha + ": recusado");
        return false;
    }
    // Has to come before AssinanteAceito, which takes any signer when the setting is empty.
    if (!porHttps && ItensConfiguracao(assinantes) == 0) {
        platform::registro::erro(linha +
                                 ": recusado, baixado por http:// e AssinantesAtualizador vazio "
                                 "(por http:// só um assinante listado é aceito)");
        return false;
    }
    if (!AssinanteAceito(r.impressaoDigital, assinantes)) {
        platform::registro::erro(linha + ": recusado, assinante fora de AssinantesAtualizador");
        return false;
    }
    platform::registro::info(linha + ": aceito");
    return true;
}

std::optional<std::string> DecodificarBase64(std::string_view texto) {
    // An empty text passes and decodes to zero bytes, which is not a failure; callers that need a
    // length check it themselves.
    if (texto.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t enchimento = 0;
    // Takes off at most two '='; a third one stays in the text and fails in the loop below.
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
        // Never cleared: only the low bits still pending matter, and older ones shift out of the
        // unsigned value harmlessly. For "TQ==", 19 and 16 give 1232 with 12 bits; shifting by 4
        // yields 77, 'M', and the 4 bits left are zero. "TR==" leaves a 1 there and is refused.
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
    for (std::string_view item : itens(configuracao)) {
        // The size test also drops empty items, since they decode successfully to nothing.
        if (auto chave = DecodificarBase64(item);
            chave && chave->size() == platform::assinatura::kTamanhoChaveEd25519) {
            chaves.push_back(std::move(*chave));
        }
    }
    return chaves;
}

bool AssinaturaValida(std::string_view dados, std::string_view assinatura,
                      const std::vector<std::string>& chaves) {
    // One matching key is enough, so old and new keys can be listed together; with no keys the
    // result is false.
    for (const std::string& chave : chaves) {
        if (platform::assinatura::verificarEd25519(dados, assinatura, chave)) {
            return true;
        }
    }
    return false;
}

}  // namespace melkora::update
