#include "platform/Http.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/Registro.h"
#include "support/CertificadosTeste.h"
#include "support/PastaTemporaria.h"
#include "support/ServidorHttpTeste.h"
#include "support/ServidorMudo.h"
#include "support/VariavelAmbiente.h"

namespace melkora::platform::http {
namespace {

using namespace std::chrono_literals;
using teste::RespostaTeste;
using teste::ServidorHttpTeste;

struct Resultado {
    bool ok = false;
    std::string corpo;
};

Resultado Obter(const std::string& url, const Opcoes& opcoes) {
    Resultado r;
    r.ok = obter(url, opcoes, [&](std::string_view pedaco) {
        r.corpo.append(pedaco);
        return true;
    });
    return r;
}

// A name whose 70-character label the resolver refuses before it builds a query: the lookup
// fails without any packet leaving the machine.
std::string NomeQueNaoResolve() {
    return std::string(70, 'a') + ".invalid";
}

class Http : public testing::Test {
protected:
    Http() : certificado(autoridade.emitir("IP:127.0.0.1,DNS:localhost")), servidor(certificado) {
        opcoes.certificadosCA = autoridade.certificado();
        opcoes.tempoConexao = 2s;
        opcoes.tempoSemDados = 1s;
        opcoes.tempoTotal = 5s;
        servidor.responder("/ok", RespostaTeste::comStatus(200, "corpo do arquivo"));
    }

    std::string https(const std::string& caminho) const {
        return "https://" + servidor.host() + caminho;
    }
    std::string http(const std::string& caminho) const {
        return "http://" + servidor.host() + caminho;
    }

    teste::AutoridadeTeste autoridade;
    teste::CertificadoServidor certificado;
    ServidorHttpTeste servidor;
    Opcoes opcoes;
};

TEST_F(Http, GetSendsTheFixedRequestOverHttpsAndHttpAlike) {
    servidor.responder("/ok?x=1", RespostaTeste::comStatus(200, "corpo do arquivo"));
    for (const bool seguro : {true, false}) {
        SCOPED_TRACE(seguro ? "https" : "http");
        const Resultado r = Obter(seguro ? https("/ok?x=1") : http("/ok?x=1"), opcoes);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.corpo, "corpo do arquivo");
        const auto pedido = servidor.requisicoes().back();
        EXPECT_EQ(pedido.tls, seguro);
        EXPECT_EQ(pedido.metodo, "GET");
        EXPECT_EQ(pedido.alvo, "/ok?x=1");
        EXPECT_EQ(pedido.versao, "HTTP/1.1");
        EXPECT_EQ(pedido.cabecalho("Accept"), "text/javascript");
        EXPECT_EQ(pedido.cabecalho("Content-Type"), "application/json");
        EXPECT_EQ(pedido.cabecalho("Content-Encoding"), "utf-8");
        EXPECT_EQ(pedido.cabecalho("Host"), servidor.host());
        for (const char* ausente : {"Content-Length", "Content-Range", "Authorization",
                                    "Proxy-Authorization", "Accept-Encoding", "Expect"}) {
            EXPECT_FALSE(pedido.cabecalho(ausente)) << ausente;
        }
    }
}

TEST_F(Http, EveryFailureGivesFalseAndPassesNoBodyOn) {
    servidor.responder("/404", RespostaTeste::comStatus(404, "página de erro"));
    servidor.responder("/500", RespostaTeste::comStatus(500, "erro interno"));
    // Only 2xx succeeds: every redirect fails, and none is followed.
    const int redirecionamentos[] = {301, 302, 303, 307, 308};
    for (const int status : redirecionamentos) {
        servidor.responder("/" + std::to_string(status),
                           RespostaTeste::redirecionar(status % 2 ? http("/ok") : "/ok", status));
    }
    RespostaTeste cortado = RespostaTeste::comStatus(200, "metade");
    cortado.modo = RespostaTeste::Modo::CorpoCortado;
    servidor.responder("/cortado", cortado);
    RespostaTeste mudo;
    mudo.modo = RespostaTeste::Modo::NuncaResponde;
    servidor.responder("/mudo", mudo);
    servidor.responder("/grande", RespostaTeste::comStatus(200, std::string(5000, 'x')));

    auto estranho = autoridade.emitir("DNS:outro.exemplo");
    ServidorHttpTeste outroNome(estranho);
    outroNome.responder("/ok", RespostaTeste::comStatus(200, "x"));
    ServidorHttpTeste proprio(autoridade.autoAssinado("IP:127.0.0.1"));
    proprio.responder("/ok", RespostaTeste::comStatus(200, "x"));
    ServidorHttpTeste semTls;  // answers only plain HTTP
    semTls.responder("/ok", RespostaTeste::comStatus(200, "x"));

    Opcoes semCA = opcoes;
    semCA.certificadosCA.clear();
    Opcoes pequeno = opcoes;
    pequeno.limiteCorpo = 4096;

    struct Caso {
        std::string nome;
        std::string url;
        Opcoes opcoes;
    };
    std::vector<Caso> casos = {
        {"404", https("/404"), opcoes},
        {"500", https("/500"), opcoes},
        {"body cut short", https("/cortado"), opcoes},
        {"body cut short over http", http("/cortado"), opcoes},
        {"never answers", http("/mudo"), opcoes},
        {"never answers over https", https("/mudo"), opcoes},
        {"body over the limit", http("/grande"), pequeno},
        {"certificate for another host", "https://" + outroNome.host() + "/ok", opcoes},
        {"self-signed certificate", "https://" + proprio.host() + "/ok", opcoes},
        {"authority not trusted (system's bundle)", https("/ok"), semCA},
        {"https to a plain HTTP server", "https://" + semTls.host() + "/ok", opcoes},
        {"name does not resolve", "http://" + NomeQueNaoResolve() + "/ok", opcoes},
        {"other scheme", "ftp://" + servidor.host() + "/ok", opcoes},
        {"file scheme", "file:///etc/hostname", opcoes},
    };
    for (const int status : redirecionamentos) {
        const std::string caminho = "/" + std::to_string(status);
        casos.push_back({"redirect over http", http(caminho), opcoes});
        casos.push_back({"redirect over https", https(caminho), opcoes});
    }
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome + (" " + caso.url));
        const auto inicio = std::chrono::steady_clock::now();
        int pedacos = 0;
        const bool ok = obter(caso.url, caso.opcoes, [&](std::string_view) {
            ++pedacos;
            return true;
        });
        EXPECT_FALSE(ok);
        if (caso.nome != "body cut short" && caso.nome != "body cut short over http" &&
            caso.nome != "body over the limit") {
            EXPECT_EQ(pedacos, 0);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, 4s);
    }
    // No redirect was followed: "/ok" was never asked for on this server, and the handshakes
    // that failed verification never got as far as a request.
    for (const auto& alvo : servidor.alvos()) {
        EXPECT_NE(alvo, "/ok");
    }
    EXPECT_TRUE(outroNome.requisicoes().empty());
    EXPECT_TRUE(proprio.requisicoes().empty());
    EXPECT_EQ(semTls.handshakesRecusados(), 1);
}

TEST_F(Http, ARefusedConnectionFailsAtOnce) {
    std::string host;
    {
        ServidorHttpTeste fechado;
        host = fechado.host();
    }
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_FALSE(Obter("http://" + host + "/ok", opcoes).ok);
    EXPECT_FALSE(Obter("https://" + host + "/ok", opcoes).ok);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 2s);
}

TEST_F(Http, AReceptorThatRefusesEndsTheRequest) {
    servidor.responder("/grande", RespostaTeste::comStatus(200, std::string(100000, 'x')));
    EXPECT_FALSE(obter(http("/grande"), opcoes, [](std::string_view) { return false; }));
    EXPECT_FALSE(obter(http("/grande"), opcoes,
                       [](std::string_view) -> bool { throw std::runtime_error("disco cheio"); }));
}

TEST_F(Http, ProxyVariablesAreIgnored) {
    // A proxy that does not exist: a client that used it would fail.
    teste::VariavelAmbiente http_proxy("http_proxy", "http://127.0.0.1:9");
    teste::VariavelAmbiente https_proxy("https_proxy", "http://127.0.0.1:9");
    teste::VariavelAmbiente all_proxy("ALL_PROXY", "http://127.0.0.1:9");
    EXPECT_TRUE(Obter(http("/ok"), opcoes).ok);
    EXPECT_TRUE(Obter(https("/ok"), opcoes).ok);
    EXPECT_EQ(servidor.requisicoes().size(), 2u);
}

TEST_F(Http, ASuccessfulEmptyBodyCounts) {
    servidor.responder("/vazio", RespostaTeste::comStatus(200, ""));
    servidor.responder("/204", RespostaTeste::comStatus(204, ""));
    EXPECT_TRUE(Obter(https("/vazio"), opcoes).ok);
    EXPECT_TRUE(Obter(http("/204"), opcoes).ok);
}

// The defaults, which the program uses, also end a request to a server that never answers.
TEST_F(Http, DefaultTimeOutsEndASilentServer) {
    RespostaTeste mudo;
    mudo.modo = RespostaTeste::Modo::NuncaResponde;
    servidor.responder("/mudo", mudo);
    Opcoes padrao;
    padrao.certificadosCA = autoridade.certificado();
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_FALSE(Obter(https("/mudo"), padrao).ok);
    const auto duracao = std::chrono::steady_clock::now() - inicio;
    EXPECT_GE(duracao, padrao.tempoSemDados - 1s);
    EXPECT_LT(duracao, padrao.tempoSemDados + 10s);
}

// A site that stops sending fails after the silence limit; one that keeps sending, however
// slowly, goes on up to the whole request's limit. The log names the limit that ended it.
TEST_F(Http, EachLimitEndsItsOwnCaseAndTheLogNamesIt) {
    RespostaTeste mudo;
    mudo.modo = RespostaTeste::Modo::NuncaResponde;
    servidor.responder("/mudo", mudo);
    RespostaTeste lento = RespostaTeste::comStatus(200, "abcdef");
    lento.modo = RespostaTeste::Modo::AosPoucos;
    lento.intervalo = 400ms;  // 2.4 s in all: more than the silence limit, less than the total
    servidor.responder("/lento", lento);
    teste::ServidorMudo calado(teste::ServidorMudo::Modo::Calado);
    teste::ServidorMudo filaCheia(teste::ServidorMudo::Modo::FilaCheia);
    const std::string hostCalado = "127.0.0.1:" + std::to_string(calado.porta());
    const std::string hostFilaCheia = "127.0.0.1:" + std::to_string(filaCheia.porta());
    Opcoes curto = opcoes;
    curto.tempoTotal = 1500ms;

    struct Caso {
        const char* nome;
        std::string url;
        Opcoes opcoes;
        bool ok;
        std::string motivo;  // in the log line
    };
    const Caso casos[] = {
        {"slow but sending", https("/lento"), opcoes, true, "status 200"},
        {"slow but sending over http", http("/lento"), opcoes, true, "status 200"},
        {"slow past the whole limit", http("/lento"), curto, false,
         "tempo total esgotado (1500 ms)"},
        {"headers never come", http("/mudo"), opcoes, false, "tempo sem dados esgotado (1000 ms)"},
        {"accepts, never answers", "http://" + hostCalado + "/x", opcoes, false,
         "tempo sem dados esgotado (1000 ms)"},
        {"TLS handshake never answered", "https://" + hostCalado + "/x", opcoes, false,
         "tempo de conexão esgotado (2000 ms)"},
        {"connection never answered", "http://" + hostFilaCheia + "/x", opcoes, false,
         "tempo de conexão esgotado (2000 ms)"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        teste::PastaTemporaria pastaLog;
        Resultado r;
        std::string log;
        {
            registro::Arquivo arquivoLog(pastaLog.caminho(), registro::Nivel::Info);
            r = Obter(caso.url, caso.opcoes);
            log = teste::LerTudo(arquivoLog.caminho());
        }
        EXPECT_EQ(r.ok, caso.ok);
        if (caso.ok) {
            EXPECT_EQ(r.corpo, "abcdef");
        }
        EXPECT_NE(log.find("HTTP GET " + caso.url + ": " + caso.motivo + ", "), std::string::npos)
            << log;
    }
}

// A stop asked from another thread ends a request that waits on a silent server long before its
// time-outs; one asked before the call fails it at once.
TEST_F(Http, AStopEndsTheRequestWithoutWaitingForTheTimeOuts) {
    RespostaTeste mudo;
    mudo.modo = RespostaTeste::Modo::NuncaResponde;
    servidor.responder("/mudo", mudo);
    Opcoes padrao;
    padrao.certificadosCA = autoridade.certificado();
    for (const std::string& url : {https("/mudo"), http("/mudo")}) {
        std::stop_source parada;
        padrao.parada = parada.get_token();
        const auto inicio = std::chrono::steady_clock::now();
        std::jthread pedinte([&parada] {
            std::this_thread::sleep_for(300ms);
            parada.request_stop();
        });
        EXPECT_FALSE(Obter(url, padrao).ok) << url;
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, padrao.tempoSemDados / 2) << url;
    }
    std::stop_source parada;
    parada.request_stop();
    padrao.parada = parada.get_token();
    EXPECT_FALSE(Obter(https("/ok"), padrao).ok);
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
    servidor.responder("/404", RespostaTeste::comStatus(404, "nada"));
    std::string fechado;
    {
        ServidorHttpTeste temporario;
        fechado = "http://" + temporario.host() + "/ok";
    }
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
}  // namespace melkora::platform::http
