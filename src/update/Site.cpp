/*
 * Fetches over HTTP and builds the site's URLs. The requests take their settings from OpcoesHttp
 * and go through platform::http::obter, which hands the body piece by piece to a callback. The
 * callers differ in what that callback does: write to a new file, append to a string or drop the
 * bytes. No state is kept between calls.
 */
#include "update/Site.h"

#include <utility>

namespace melkora::update {

namespace {

// Explicit ASCII ranges keep the answer independent of the locale; bytes from 0x80 up are false.
bool naoReservado(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

platform::http::Opcoes OpcoesHttp(const config::Configuracoes& configuracoes) {
    platform::http::Opcoes opcoes;
    opcoes.certificadosCA = configuracoes.certificadosCA;
    opcoes.tempoConexao = kConexaoSite;
    opcoes.tempoSemDados = kSemDadosSite;
    opcoes.tempoTotal = kTotalSite;
    return opcoes;
}

bool SiteConfigurado(const config::Configuracoes& configuracoes) {
    return !configuracoes.hostSite.empty();
}

std::optional<platform::arquivos::ArquivoNovo> BaixarArquivo(
    const config::Configuracoes& configuracoes, const std::string& url, const std::string& pasta,
    const std::string& nome) {
    platform::arquivos::ArquivoNovo arquivo(pasta, nome);
    // The callback returns escrever's own result, so obter learns of a failed write.
    const bool recebido = platform::http::obter(
        url, OpcoesHttp(configuracoes),
        [&arquivo](std::string_view pedaco) { return arquivo.escrever(pedaco); });
    // A body that never reached the disk whole is no success.
    const bool gravado = arquivo.fechar();
    if (!recebido || !gravado) {
        return std::nullopt;
    }
    return std::optional<platform::arquivos::ArquivoNovo>(std::move(arquivo));
}

bool UrlAcessivel(const config::Configuracoes& configuracoes, const std::string& url) {
    return platform::http::obter(url, OpcoesHttp(configuracoes),
                                 [](std::string_view) { return true; });
}

// The probe is repeated on each call and can last as long as the limits in OpcoesHttp. Needs a
// configured host: an empty one would give just the scheme.
std::string ObterEnderecoSite(const config::Configuracoes& configuracoes) {
    const std::string https = "https://" + configuracoes.hostSite;
    if (UrlAcessivel(configuracoes, https)) {
        return https;
    }
    return "http://" + configuracoes.hostSite;
}

std::optional<std::string> BaixarTexto(const config::Configuracoes& configuracoes,
                                       const std::string& url, std::size_t limite) {
    auto opcoes = OpcoesHttp(configuracoes);
    // The callback below appends without counting, so the size bound rests on this option.
    opcoes.limiteCorpo = limite;
    std::string corpo;
    if (!platform::http::obter(url, opcoes, [&](std::string_view pedaco) {
            corpo.append(pedaco);
            return true;
        })) {
        return std::nullopt;
    }
    return corpo;
}

std::string CodificarSegmentoUrl(std::string_view texto) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string r;
    // Taken as unsigned, a byte from 0x80 up shifts to an index of 0 to 15 in kHex; a negative
    // char would not. A space (0x20) becomes "%20", and the UTF-8 bytes C3 A7 become "%C3%A7".
    for (unsigned char c : texto) {
        if (naoReservado(c)) {
            r += static_cast<char>(c);
        } else {
            r += '%';
            r += kHex[c >> 4];
            r += kHex[c & 0x0F];
        }
    }
    return r;
}

}  // namespace melkora::update
