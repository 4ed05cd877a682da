#include "platform/Http.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/http/HttpContrato.h"
#include "support/ServidorHttpTeste.h"
#include "support/ServidorMudo.h"
#include "support/SitiosHttpTeste.h"
#include "support/VariavelAmbiente.h"

// The HTTP client on Linux (libcurl): the loopback sites run in the test program itself.
namespace melkora::platform::http::teste {

using namespace std::chrono_literals;
using melkora::teste::ServidorHttpTeste;

struct SitiosHttp::Servidores {
    melkora::teste::SitiosHttpTeste sitios;
};

SitiosHttp::SitiosHttp()
    : servidores_(std::make_shared<Servidores>()),
      host_(servidores_->sitios.principal.host()),
      certificadosCA_(servidores_->sitios.autoridade.certificado()),
      hostOutroNome_(servidores_->sitios.outroNome.host()),
      hostProprio_(servidores_->sitios.proprio.host()),
      hostSemTls_(servidores_->sitios.semTls.host()) {}

// Their certificates bear 127.0.0.1, which libcurl checks as a name.
std::string SitiosHttp::porNome(const std::string& host) const {
    return host;
}

std::string SitiosHttp::hostFechado() const {
    ServidorHttpTeste fechado;
    return fechado.host();
}

std::string SitiosHttp::urlArquivo() const {
    return "file:///etc/hostname";
}

std::chrono::milliseconds SitiosHttp::limiteRecusa() const {
    return 2s;
}

std::optional<bool> SitiosHttp::ultimoPedidoTls() const {
    return servidores_->sitios.principal.requisicoes().back().tls;
}

// The reason follows the URL in the line.
std::string SitiosHttp::textoNoRegistro(const std::string& url, const std::string& motivo) const {
    return "HTTP GET " + url + ": " + motivo + ", ";
}

// The handshakes that failed verification never got as far as a request, and the plain HTTP
// server saw one.
void SitiosHttp::conferirRecusasTls() const {
    EXPECT_TRUE(servidores_->sitios.proprio.requisicoes().empty());
    EXPECT_EQ(servidores_->sitios.semTls.handshakesRecusados(), 1);
}

namespace {

TEST_F(Http, LimitsOfServersThatNeverAnswerAtAll) {
    melkora::teste::ServidorMudo calado(melkora::teste::ServidorMudo::Modo::Calado);
    melkora::teste::ServidorMudo filaCheia(melkora::teste::ServidorMudo::Modo::FilaCheia);
    const std::string hostCalado = "127.0.0.1:" + std::to_string(calado.porta());
    const std::string hostFilaCheia = "127.0.0.1:" + std::to_string(filaCheia.porta());
    ConferirLimites(sitios, {
                                {"accepts, never answers", "http://" + hostCalado + "/x", opcoes,
                                 false, "tempo sem dados esgotado (1000 ms)"},
                                {"TLS handshake never answered", "https://" + hostCalado + "/x",
                                 opcoes, false, "tempo de conexão esgotado (2000 ms)"},
                                {"connection never answered", "http://" + hostFilaCheia + "/x",
                                 opcoes, false, "tempo de conexão esgotado (2000 ms)"},
                            });
}

TEST_F(Http, ProxyVariablesAreIgnored) {
    // A proxy that does not exist: a client that used it would fail.
    melkora::teste::VariavelAmbiente http_proxy("http_proxy", "http://127.0.0.1:9");
    melkora::teste::VariavelAmbiente https_proxy("https_proxy", "http://127.0.0.1:9");
    melkora::teste::VariavelAmbiente all_proxy("ALL_PROXY", "http://127.0.0.1:9");
    EXPECT_TRUE(Obter(http("/ok"), opcoes).ok);
    EXPECT_TRUE(Obter(https("/ok"), opcoes).ok);
    const Resultado alvos = Obter(http("/_alvos"), opcoes);
    EXPECT_EQ(alvos.corpo, "/ok\n/ok\n");
}

bool CurlCarregada() {
    void* alca = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
    if (alca != nullptr) {
        ::dlclose(alca);
    }
    return alca != nullptr;
}

// The program idles in the tray for hours: the HTTP library with its thirty-odd dependencies is
// there only while a request runs, whatever its outcome.
TEST_F(Http, TheHttpLibraryIsLoadedOnlyWhileARequestRuns) {
    const std::string fechado = "http://" + sitios.hostFechado() + "/ok";
    ASSERT_FALSE(CurlCarregada());
    bool carregadaDurante = false;
    EXPECT_TRUE(obter(https("/ok"), opcoes, [&](std::string_view) {
        carregadaDurante = CurlCarregada();
        return true;
    }));
    EXPECT_TRUE(carregadaDurante);
    EXPECT_FALSE(CurlCarregada());
    for (const std::string& url : {https("/404"), fechado, "http://" + NomeQueNaoResolve() + "/"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(Obter(url, opcoes).ok);
        EXPECT_FALSE(CurlCarregada());
    }
}

}  // namespace
}  // namespace melkora::platform::http::teste
