/*
 * Fetches over HTTP to a file, to a string, or only to learn whether a URL answers. Each fetch
 * gives platform::http::obter a callback that takes the body in pieces, and starts from the
 * settings of OpcoesHttp, so the same CA bundle applies to all of them. ObterEnderecoSite uses the
 * plain probe to choose a scheme. CodificarSegmentoUrl stands apart and touches no network.
 */
#include "common/Site.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace melkora::common {

namespace {

// Closes the file when an exception leaves BaixarArquivo early. The result of fclose is lost here,
// so the normal path closes by hand to see it.
struct FechaArquivo {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Plain ASCII ranges, because isalnum would let the locale decide which bytes go through
// unencoded.
bool naoReservado(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

platform::http::Opcoes OpcoesHttp(const config::Configuracoes& configuracoes) {
    platform::http::Opcoes opcoes;
    opcoes.certificadosCA = configuracoes.certificadosCA;
    return opcoes;
}

bool BaixarArquivo(const config::Configuracoes& configuracoes, const std::string& url,
                   const std::string& caminho) {
    std::unique_ptr<std::FILE, FechaArquivo> arquivo(std::fopen(caminho.c_str(), "wb"));
    if (!arquivo) {
        throw std::system_error(errno, std::generic_category(),
                                "Não foi possível criar o arquivo " + caminho);
    }
    const bool recebido =
        platform::http::obter(url, OpcoesHttp(configuracoes), [&](std::string_view pedaco) {
            return std::fwrite(pedaco.data(), 1, pedaco.size(), arquivo.get()) == pedaco.size();
        });
    // A body that never reached the disk whole is no success.
    const bool gravado = std::fflush(arquivo.get()) == 0;
    // fclose stands first in the chain so that the file is closed even when the flush or the fetch
    // failed. release() gives up ownership, or the deleter would close the same file twice.
    return std::fclose(arquivo.release()) == 0 && gravado && recebido;
}

bool UrlAcessivel(const config::Configuracoes& configuracoes, const std::string& url) {
    return platform::http::obter(url, OpcoesHttp(configuracoes),
                                 [](std::string_view) { return true; });
}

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
    // The byte must be unsigned: as a negative char, c >> 4 would index outside kHex. "é" in UTF-8
    // is C3 A9 and becomes "%C3%A9".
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

}  // namespace melkora::common
