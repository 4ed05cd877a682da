/*
 * Runs the download, probe and address functions against local servers with test certificates. The
 * fixture starts one server that answers both http and https, and points the configuration at its
 * host and at the authority that issued its certificate, so https works unless a test spoils it.
 * Tests register answers by path, call a function, then check its result along with the file on
 * disk or the requests the servers recorded. The last test needs no server and covers
 * percent-encoding.
 */
#include "common/Site.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "platform/Arquivos.h"
#include "support/CertificadosTeste.h"
#include "support/PastaTemporaria.h"
#include "support/ServidorHttpTeste.h"

namespace melkora::common {
namespace {

namespace arquivos = platform::arquivos;
using teste::RespostaTeste;
using teste::ServidorHttpTeste;

class Site : public testing::Test {
protected:
    // The certificate is issued for the IP address the tests connect to; the outroHost case below
    // shows that one issued for another name makes the probe fail.
    Site() : servidor(autoridade.emitir("IP:127.0.0.1")) {
        configuracoes.hostSite = servidor.host();
        configuracoes.certificadosCA = autoridade.certificado();
        servidor.responder("/", RespostaTeste::comStatus(200, "<html>raiz</html>"));
        // The explicit length of 5 keeps the zero byte in the body; built from the bare literal,
        // the string would end after the first letter.
        servidor.responder("/arquivo.bin",
                           RespostaTeste::comStatus(200, std::string("a\0b\r\n", 5)));
    }

    // Must stay declared before servidor: members are built in declaration order, and the server's
    // certificate is issued by this object.
    teste::AutoridadeTeste autoridade;
    ServidorHttpTeste servidor;
    config::Configuracoes configuracoes;
    teste::PastaTemporaria pasta;
};

// The body must arrive byte for byte, including its zero byte and line ending, whichever scheme is
// used.
TEST_F(Site, BaixarArquivoWritesTheBodyOverHttpsAndHttpAlike) {
    for (const std::string esquema : {"https://", "http://"}) {
        const std::string destino = pasta / "baixado.bin";
        arquivos::gravarArquivo(destino, std::string(100, 'z'));  // truncated, not appended to
        EXPECT_TRUE(
            BaixarArquivo(configuracoes, esquema + servidor.host() + "/arquivo.bin", destino))
            << esquema;
        EXPECT_EQ(arquivos::lerArquivo(destino), std::string("a\0b\r\n", 5)) << esquema;
    }
}

// The target is emptied before the outcome is known, so a failure loses the old content. The 404
// page and the 301 answer are not saved, leaving the file empty, while a body cut short leaves the
// bytes that arrived. Callers must go by the returned value, not by the file's presence.
TEST_F(Site, AFailedFetchLeavesTheFileEmptyOrPartial) {
    RespostaTeste cortado = RespostaTeste::comStatus(200, "parte");
    cortado.modo = RespostaTeste::Modo::CorpoCortado;
    servidor.responder("/cortado", cortado);
    servidor.responder("/404", RespostaTeste::comStatus(404, "página de erro"));
    servidor.responder("/301", RespostaTeste::redirecionar("/arquivo.bin"));

    const std::string destino = pasta / "alvo.tmp";
    for (const char* caminho : {"/404", "/301"}) {
        arquivos::gravarArquivo(destino, "conteúdo antigo");
        EXPECT_FALSE(BaixarArquivo(configuracoes, "https://" + servidor.host() + caminho, destino))
            << caminho;
        EXPECT_EQ(arquivos::lerArquivo(destino), "") << caminho;
    }
    EXPECT_FALSE(BaixarArquivo(configuracoes, "http://" + servidor.host() + "/cortado", destino));
    EXPECT_EQ(arquivos::lerArquivo(destino), "parte");
    // No /arquivo.bin in the list means the redirect was not followed, and each path appearing
    // once means no request was repeated.
    EXPECT_EQ(servidor.alvos(), (std::vector<std::string>{"/404", "/301", "/cortado"}));
}

// The file is opened before connecting, so a bad target costs no request. It throws instead of
// returning false, which lets a caller tell a local fault from a failed fetch. The two cases are a
// missing folder and a path that is itself a folder.
TEST_F(Site, ATargetThatCannotBeCreatedIsAnErrorBeforeAnyRequest) {
    const std::string semPasta = pasta / "nao-existe/versao.tmp";
    EXPECT_THROW(
        BaixarArquivo(configuracoes, "https://" + servidor.host() + "/arquivo.bin", semPasta),
        std::system_error);
    EXPECT_THROW(BaixarArquivo(configuracoes, "https://" + servidor.host() + "/arquivo.bin",
                               pasta.caminho()),
                 std::system_error);
    EXPECT_TRUE(servidor.requisicoes().empty());
}

// The first address has no path and reaches the root's 200; /nada is not registered and must not
// count as a success.
TEST_F(Site, UrlAcessivelOnlyForASuccessfulGet) {
    servidor.responder("/500", RespostaTeste::comStatus(500));
    EXPECT_TRUE(UrlAcessivel(configuracoes, "https://" + servidor.host()));
    EXPECT_FALSE(UrlAcessivel(configuracoes, "https://" + servidor.host() + "/500"));
    EXPECT_FALSE(UrlAcessivel(configuracoes, "https://" + servidor.host() + "/nada"));
}

// The https form when the site's root answers it with success, else the http form, probed
// afresh at every call.
TEST_F(Site, ObterEnderecoSiteFallsBackToHttpOnAnyHttpsFailure) {
    EXPECT_EQ(ObterEnderecoSite(configuracoes), "https://" + servidor.host());
    EXPECT_EQ(ObterEnderecoSite(configuracoes), "https://" + servidor.host());
    ASSERT_EQ(servidor.requisicoes().size(), 2u);
    for (const auto& probe : servidor.requisicoes()) {
        EXPECT_TRUE(probe.tls);
        EXPECT_EQ(probe.alvo, "/");
        EXPECT_EQ(probe.metodo, "GET");
    }

    // The servers below each break one thing the https probe needs: a success status, a direct
    // answer, a certificate for this host, one from the configured authority, or TLS itself.
    ServidorHttpTeste raiz500(autoridade.emitir("IP:127.0.0.1"));
    raiz500.responder("/", RespostaTeste::comStatus(500));
    ServidorHttpTeste raiz301(autoridade.emitir("IP:127.0.0.1"));
    raiz301.responder("/", RespostaTeste::redirecionar("https://" + servidor.host() + "/"));
    ServidorHttpTeste outroHost(autoridade.emitir("DNS:www.melkora.example"));
    outroHost.responder("/", RespostaTeste::comStatus(200));
    ServidorHttpTeste proprio(autoridade.autoAssinado("IP:127.0.0.1"));
    proprio.responder("/", RespostaTeste::comStatus(200));
    ServidorHttpTeste soHttp;
    soHttp.responder("/", RespostaTeste::comStatus(200));
    std::string fechado;
    {
        // The server is gone at the end of this block, which leaves an address where nothing
        // listens any more.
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
    // raiz301 points back at the fixture's server, so following its redirect would raise this
    // count.
    const std::size_t antes = servidor.requisicoes().size();
    for (const auto& [nome, host] : casos) {
        // Only the host changes in the copy; the authority stays configured, so a failure comes
        // from the server under test.
        config::Configuracoes outra = configuracoes;
        outra.hostSite = host;
        EXPECT_EQ(ObterEnderecoSite(outra), "http://" + host) << nome;
    }
    // The redirect was not followed, and the http form is not probed.
    EXPECT_EQ(servidor.requisicoes().size(), antes);
    EXPECT_TRUE(soHttp.requisicoes().empty());
    // Exactly one request shows that a failed probe is not retried.
    EXPECT_EQ(raiz500.alvos(), std::vector<std::string>{"/"});
}

// The limit is inclusive: 64 bytes pass, and 65 give no value instead of a shortened text. A
// failed fetch gives no value either, so the caller cannot tell the two apart.
TEST_F(Site, BaixarTextoHonoursItsLimit) {
    servidor.responder("/64", RespostaTeste::comStatus(200, std::string(64, 's')));
    servidor.responder("/65", RespostaTeste::comStatus(200, std::string(65, 's')));
    EXPECT_EQ(BaixarTexto(configuracoes, "https://" + servidor.host() + "/64", 64),
              std::string(64, 's'));
    EXPECT_EQ(BaixarTexto(configuracoes, "https://" + servidor.host() + "/65", 64), std::nullopt);
    EXPECT_EQ(BaixarTexto(configuracoes, "https://" + servidor.host() + "/404", 64), std::nullopt);
}

// Each other byte becomes a percent sign and two upper-case hex digits, so the two UTF-8 bytes of
// ã give %C3%A3. Slashes are encoded too, which keeps the text within one path segment. As the
// percent sign itself turns into %25, encoding a text twice would change it again.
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
}  // namespace melkora::common
