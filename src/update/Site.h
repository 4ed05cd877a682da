#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "config/Configuracoes.h"
#include "platform/Arquivos.h"
#include "platform/Http.h"

// The maker's web site: fetches and its base address.
namespace melkora::update {

// What a request to the site may cost before it fails: the connection (TLS handshake included),
// then a silence, so that a site that accepts and sends nothing stops the start-up only for
// seconds. A slow site that keeps sending goes on, up to the whole request's limit.
inline constexpr std::chrono::milliseconds kConexaoSite{3000};
inline constexpr std::chrono::milliseconds kSemDadosSite{5000};
inline constexpr std::chrono::milliseconds kTotalSite{120000};

// The request settings: the limits above and, from the program's settings, the CA bundle.
platform::http::Opcoes OpcoesHttp(const config::Configuracoes& configuracoes);

// False when no site host is set: then nothing is asked of any site.
bool SiteConfigurado(const config::Configuracoes& configuracoes);

// Fetches the URL into a new file of `pasta` named after `nome` (platform::arquivos::ArquivoNovo),
// created before any network activity: an error creating it is thrown, not reported. The file,
// closed, when the body of a successful response was written whole; after any failure it is
// already deleted and the result is empty.
std::optional<platform::arquivos::ArquivoNovo> BaixarArquivo(
    const config::Configuracoes& configuracoes, const std::string& url, const std::string& pasta,
    const std::string& nome);

// True when a GET of the URL succeeds; the body is discarded.
bool UrlAcessivel(const config::Configuracoes& configuracoes, const std::string& url);

// "https://" + HostSite when that answers, else "http://" + HostSite (not probed).
std::string ObterEnderecoSite(const config::Configuracoes& configuracoes);

// The body of a successful response of at most `limite` bytes; nullopt on any failure.
std::optional<std::string> BaixarTexto(const config::Configuracoes& configuracoes,
                                       const std::string& url, std::size_t limite);

// Percent-encodes every byte outside the unreserved set (letters, digits, "-", ".", "_", "~"),
// so the text is one path segment whatever it holds.
std::string CodificarSegmentoUrl(std::string_view texto);

}  // namespace melkora::update
