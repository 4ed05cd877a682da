/*
 * Runs the update site's download, reachability, address-choice and URL-encoding functions, mostly
 * against local test servers. The fixture gives its server a certificate issued by a test
 * authority and places that authority in the settings, so https requests can verify it. Tests
 * register replies by path, call a function with those settings, then compare its result, the
 * entries left in a temporary folder and the requests the server recorded. That record grows
 * through a test, so expected counts and lists depend on the calls made before them.
 */
#include "update/Site.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/Arquivos.h"
#include "support/CertificadosTeste.h"
#include "support/PastaTemporaria.h"
#include "support/ServidorHttpTeste.h"

namespace melkora::update {
namespace {

namespace arquivos = platform::arquivos;
namespace fs = std::filesystem;
using teste::RespostaTeste;
using teste::ServidorHttpTeste;

// Names only, sorted because directory iteration has no guaranteed order. Dot-files and dangling
// links are listed too, so a leftover temporary file shows up whatever its name.
std::vector<std::string> entradas(const std::string& pasta) {
    std::vector<std::string> nomes;
    for (const auto& e : fs::directory_iterator(pasta)) {
        nomes.push_back(e.path().filename().string());
    }
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

class Site : public testing::Test {
protected:
    Site() : servidor(autoridade.emitir("IP:127.0.0.1")) {
        configuracoes.hostSite = servidor.host();
        configuracoes.certificadosCA = autoridade.certificado();
        servidor.responder("/", RespostaTeste::comStatus(200, "<html>raiz</html>"));
        // The length 5 is explicit because a plain literal would end at the NUL and leave just
        // "a". The NUL and the CR LF pair reveal a body cut short or altered by text handling.
        servidor.responder("/arquivo.bin",
                           RespostaTeste::comStatus(200, std::string("a\0b\r\n", 5)));
    }

    // Must stay declared before servidor: members are built in declaration order, and servidor's
    // certificate is issued by this authority.
    teste::AutoridadeTeste autoridade;
    ServidorHttpTeste servidor;
    config::Configuracoes configuracoes;
    teste::PastaTemporaria pasta;
};

// The body lands in a new file of the folder, never in what the name asked for holds already;
// the file goes with the result unless kept.
TEST_F(Site, BaixarArquivoWritesTheBodyOverHttpsAndHttpAlike) {
    teste::PastaTemporaria fora;
    const std::string alvo = fora.escrever("alvo", "intocado");
    const std::string presente = pasta.escrever("baixado.bin", std::string(100, 'z'));
    // The dotted variant of the requested name is a link to a file outside the folder, so a
    // download written through it would change "intocado".
    fs::create_symlink(alvo, pasta / ".baixado.bin");
    for (const std::string esquema : {"https://", "http://"}) {
        SCOPED_TRACE(esquema);
        auto baixado = BaixarArquivo(configuracoes, esquema + servidor.host() + "/arquivo.bin",
                                     pasta.caminho(), "baixado.bin");
        ASSERT_TRUE(baixado);
        const std::string caminho = baixado->caminho();
        EXPECT_EQ(arquivos::pastaDe(caminho), pasta.caminho());
        EXPECT_EQ(arquivos::lerArquivo(caminho), std::string("a\0b\r\n", 5));
        // Destroying the result must delete the file, hence the path copied beforehand.
        // symlink_status does not follow links, so even a dangling link left at that path would
        // fail the check.
        baixado.reset();
        EXPECT_FALSE(fs::exists(fs::symlink_status(caminho)));
    }
    EXPECT_EQ(arquivos::lerArquivo(presente), std::string(100, 'z'));
    EXPECT_EQ(arquivos::lerArquivo(alvo), "intocado");
    EXPECT_EQ(entradas(pasta.caminho()), (std::vector<std::string>{".baixado.bin", "baixado.bin"}));
}

TEST_F(Site, AFailedFetchLeavesNoFile) {
    RespostaTeste cortado = RespostaTeste::comStatus(200, "parte");
    cortado.modo = RespostaTeste::Modo::CorpoCortado;
    servidor.responder("/cortado", cortado);
    servidor.responder("/404", RespostaTeste::comStatus(404, "página de erro"));
    // The target is a path the fixture answers with 200, so following the redirect would turn this
    // failure into a success.
    servidor.responder("/301", RespostaTeste::redirecionar("/arquivo.bin"));

    for (const auto& [esquema, caminho] : std::vector<std::pair<std::string, std::string>>{
             {"https://", "/404"}, {"https://", "/301"}, {"http://", "/cortado"}}) {
        const std::string url = esquema + servidor.host() + caminho;
        EXPECT_FALSE(BaixarArquivo(configuracoes, url, pasta.caminho(), "alvo.tmp")) << url;
        EXPECT_TRUE(entradas(pasta.caminho()).empty()) << url;
    }
    // One entry for each fetch, in order: no retry, no probe of "/" and no request for the
    // redirect's target.
    EXPECT_EQ(servidor.alvos(), (std::vector<std::string>{"/404", "/301", "/cortado"}));
}

TEST_F(Site, ATargetThatCannotBeCreatedIsAnErrorBeforeAnyRequest) {
    const std::string arquivo = pasta.escrever("arquivo", "x");
    // Two unusable folders: one that does not exist, and a regular file standing where a folder is
    // expected.
    for (const std::string& semPasta : {pasta / "nao-existe", arquivo}) {
        EXPECT_THROW(BaixarArquivo(configuracoes, "https://" + servidor.host() + "/arquivo.bin",
                                   semPasta, "versao.tmp"),
                     std::system_error)
            << semPasta;
    }
    // An empty record proves that the local file is created before the site is contacted.
    EXPECT_TRUE(servidor.requisicoes().empty());
    EXPECT_EQ(entradas(pasta.caminho()), std::vector<std::string>{"arquivo"});
}

TEST(SiteConfigurado, OnlyWithAHost) {
    config::Configuracoes configuracoes;
    EXPECT_FALSE(SiteConfigurado(configuracoes));
    configuracoes.hostSite = "127.0.0.1:8080";
    EXPECT_TRUE(SiteConfigurado(configuracoes));
}

TEST_F(Site, UrlAcessivelOnlyForASuccessfulGet) {
    servidor.responder("/500", RespostaTeste::comStatus(500));
    // No path after the host, so this is answered by the reply registered for "/".
    EXPECT_TRUE(UrlAcessivel(configuracoes, "https://" + servidor.host()));
    EXPECT_FALSE(UrlAcessivel(configuracoes, "https://" + servidor.host() + "/500"));
    EXPECT_FALSE(UrlAcessivel(configuracoes, "https://" + servidor.host() + "/nada"));
}

// The https form when the site's root answers it with success, else the http form, probed
// afresh at every call.
TEST_F(Site, ObterEnderecoSiteFallsBackToHttpOnAnyHttpsFailure) {
    EXPECT_EQ(ObterEnderecoSite(configuracoes), "https://" + servidor.host());
    EXPECT_EQ(ObterEnderecoSite(configuracoes), "https://" + servidor.host());
    // Two calls, two probes: a remembered answer would leave only one.
    ASSERT_EQ(servidor.requisicoes().size(), 2u);
    for (const auto& probe : servidor.requisicoes()) {
        EXPECT_TRUE(probe.tls);
        EXPECT_EQ(probe.alvo, "/");
        EXPECT_EQ(probe.metodo, "GET");
    }

    ServidorHttpTeste raiz500(autoridade.emitir("IP:127.0.0.1"));
    raiz500.responder("/", RespostaTeste::comStatus(500));
    ServidorHttpTeste raiz301(autoridade.emitir("IP:127.0.0.1"));
    // Points at the fixture's server, whose root answers 200 over valid TLS, so a followed
    // redirect would wrongly yield the https form.
    raiz301.responder("/", RespostaTeste::redirecionar("https://" + servidor.host() + "/"));
    ServidorHttpTeste outroHost(autoridade.emitir("DNS:www.melkora.example"));
    outroHost.responder("/", RespostaTeste::comStatus(200));
    // The address matches here and only the issuer is untrusted; outroHost is the reverse, with a
    // trusted issuer and the wrong name.
    ServidorHttpTeste proprio(autoridade.autoAssinado("IP:127.0.0.1"));
    proprio.responder("/", RespostaTeste::comStatus(200));
    ServidorHttpTeste soHttp;
    soHttp.responder("/", RespostaTeste::comStatus(200));
    std::string fechado;
    {
        // Lives just long enough to supply an address; once the block ends, its port has no
        // listener.
        ServidorHttpTeste temporario;
        fechado = temporario.host();
    }
    const std::vector<std::pair<const char*, std::string>> casos = {
        {"root answers 500", raiz500.host()},
        {"root redirects", raiz301.host()},
        {"certificate for another host", outroHost.host()},
        {"self-signed certificate", proprio.host()},
        {"no TLS on the site", soHttp.host()},
        {"nothing listening", fechado},
    };
    const std::size_t antes = servidor.requisicoes().size();
    for (const auto& [nome, host] : casos) {
        config::Configuracoes outra = configuracoes;
        outra.hostSite = host;
        EXPECT_EQ(ObterEnderecoSite(outra), "http://" + host) << nome;
    }
    // The redirect was not followed, and the http form is not probed.
    EXPECT_EQ(servidor.requisicoes().size(), antes);
    // soHttp could have answered a plain request for "/" with 200, so an empty record shows that
    // the http address is returned untested.
    EXPECT_TRUE(soHttp.requisicoes().empty());
    EXPECT_EQ(raiz500.alvos(), std::vector<std::string>{"/"});
}

TEST_F(Site, BaixarTextoHonoursItsLimit) {
    // One body exactly at the limit and one a byte over: 64 bytes come back whole, while 65 give
    // nullopt rather than the first 64.
    servidor.responder("/64", RespostaTeste::comStatus(200, std::string(64, 's')));
    servidor.responder("/65", RespostaTeste::comStatus(200, std::string(65, 's')));
    EXPECT_EQ(BaixarTexto(configuracoes, "https://" + servidor.host() + "/64", 64),
              std::string(64, 's'));
    EXPECT_EQ(BaixarTexto(configuracoes, "https://" + servidor.host() + "/65", 64), std::nullopt);
    EXPECT_EQ(BaixarTexto(configuracoes, "https://" + servidor.host() + "/404", 64), std::nullopt);
}

// Encoding works on bytes, with upper-case hex digits: "ã" is C3 A3 in UTF-8 and becomes %C3%A3.
// In "7/../x?y#z" the dots stay but each slash becomes %2F, so the text remains a single path
// segment. An existing percent sign is encoded as well, giving 100%25.
TEST(CodificarSegmentoUrl, EveryByteOutsideTheUnreservedSetIsEncoded) {
    const std::pair<std::string, std::string> casos[] = {
        {"2024.11.2", "2024.11.2"},
        {"Versao Inicial", "Versao%20Inicial"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"7/../x?y#z", "7%2F..%2Fx%3Fy%23z"},
        {"100%", "100%25"},
        {"a+b&c=d;e", "a%2Bb%26c%3Dd%3Be"},
        {"versão", "vers%C3%A3o"},
        {"\\\r\n", "%5C%0D%0A"},
        {"", ""},
    };
    for (const auto& [texto, esperado] : casos) {
        EXPECT_EQ(CodificarSegmentoUrl(texto), esperado) << texto;
    }
}

}  // namespace
}  // namespace melkora::update
