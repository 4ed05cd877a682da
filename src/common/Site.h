#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "config/Configuracoes.h"
#include "platform/Http.h"

// The maker's web site: fetches and its base address.
namespace melkora::common {

// The request settings that come from the program's settings (the CA bundle).
platform::http::Opcoes OpcoesHttp(const config::Configuracoes& configuracoes);

// Fetches the URL into the file, which is created (or truncated) before any network activity:
// an error creating it is thrown, not reported as false. True when the body of a successful
// response was written; after a failure the file stays, empty or with part of a body.
bool BaixarArquivo(const config::Configuracoes& configuracoes, const std::string& url,
                   const std::string& caminho);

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

}  // namespace melkora::common
