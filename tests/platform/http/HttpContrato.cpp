/*
 * Runs the HTTP client's obter against loopback sites and checks its result, the body it hands on,
 * the time it takes and what it logs. Most requests go through Obter, which gathers the callback's
 * pieces into a Resultado; tests that need a receptor of their own call obter directly. The
 * fixture fills opcoes with the sites' authority and short limits, and a test that needs other
 * settings changes a copy or starts from a default Opcoes. ConferirLimites gives each case a log
 * folder of its own, so one case's line can't satisfy another.
 */
#include "HttpContrato.h"

#include <chrono>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/Registro.h"
#include "support/PastaTemporaria.h"

namespace melkora::platform::http::teste {

using namespace std::chrono_literals;

// The receptor accepts every piece, so the request is never ended from this side. pedacos counts
// calls, not bytes, which lets a failure that handed nothing on be told from one that came midway;
// corpo then keeps what had arrived.
Resultado Obter(const std::string& url, const Opcoes& opcoes) {
    Resultado r;
    r.ok = obter(url, opcoes, [&](std::string_view pedaco) {
        r.corpo.append(pedaco);
        ++r.pedacos;
        return true;
    });
    return r;
}

// DNS allows at most 63 bytes in a label, so the 70 here break the rule by themselves, and the
// reserved .invalid ending belongs to no real host.
std::string NomeQueNaoResolve() {
    return std::string(70, 'a') + ".invalid";
}

void ConferirLimites(const SitiosHttp& sitios, const std::vector<CasoLimite>& casos) {
    for (const CasoLimite& caso : casos) {
        SCOPED_TRACE(caso.nome);
        melkora::teste::PastaTemporaria pastaLog;
        Resultado r;
        std::string log;
        {
            // The log object lives only around the request. Its text is copied out before the
            // block ends, and the checks below work on that copy.
            registro::Arquivo arquivoLog(pastaLog.caminho(), registro::Nivel::Info);
            r = Obter(caso.url, caso.opcoes);
            log = melkora::teste::LerTudo(arquivoLog.caminho());
        }
        EXPECT_EQ(r.ok, caso.ok);
        if (caso.ok) {
            EXPECT_EQ(r.corpo, "abcdef");
            // Both limit messages contain this word, so one search rules out either of them in a
            // success.
            EXPECT_EQ(log.find("esgotado"), std::string::npos) << log;
        }
        EXPECT_NE(log.find("HTTP GET " + caso.url + ": "), std::string::npos) << log;
        EXPECT_NE(log.find(sitios.textoNoRegistro(caso.url, caso.motivo)), std::string::npos)
            << log;
    }
}

// With 1 s of silence well under the 5 s total, a mute server meets the silence limit first, and
// the log can name it predictably.
Http::Http() {
    opcoes.certificadosCA = sitios.certificadosCA();
    opcoes.tempoConexao = 2s;
    opcoes.tempoSemDados = 1s;
    opcoes.tempoTotal = 5s;
}

namespace {

// Folds only A to Z, whatever the locale: 'H' - 'A' + 'a' gives 'h', and other bytes pass
// unchanged.
std::string Minusculas(std::string texto) {
    for (char& c : texto) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return texto;
}

TEST_F(Http, GetSendsTheFixedRequestOverHttpsAndHttpAlike) {
    for (const bool seguro : {true, false}) {
        SCOPED_TRACE(seguro ? "https" : "http");
        const Resultado r = Obter(seguro ? https("/eco?x=1") : http("/eco?x=1"), opcoes);
        ASSERT_TRUE(r.ok);
        // Asked before the next request takes its place as the last one; where the system's tests
        // can't tell, the optional is empty and the check is skipped.
        if (const auto tls = sitios.ultimoPedidoTls()) {
            EXPECT_EQ(*tls, seguro);
        }
        const std::string& pedido = r.corpo;
        EXPECT_TRUE(pedido.starts_with("GET /eco?x=1 HTTP/1.1\n")) << pedido;
        // Over https the Host header must carry the certificate's name, over http the plain
        // address.
        const std::string host = seguro ? sitios.porNome(sitios.host()) : sitios.host();
        const std::string linhas[] = {"Accept: text/javascript\n",
                                      "Content-Type: application/json\n",
                                      "Content-Encoding: utf-8\n", "Host: " + host + "\n"};
        for (const std::string& linha : linhas) {
            EXPECT_NE(pedido.find(linha), std::string::npos) << linha << pedido;
        }
        // Header names are compared ignoring letter case.
        const std::string minusculo = Minusculas(pedido);
        for (const char* ausente : {"content-length", "content-range", "authorization",
                                    "proxy-authorization", "accept-encoding", "expect", "cookie"}) {
            // The line break before and the colon after pin the whole header name:
            // "\nauthorization:" does not match inside "proxy-authorization:".
            EXPECT_EQ(minusculo.find(std::string("\n") + ausente + ":"), std::string::npos)
                << ausente << pedido;
        }
        const Resultado ok = Obter(seguro ? https("/ok") : http("/ok"), opcoes);
        EXPECT_TRUE(ok.ok);
        EXPECT_EQ(ok.corpo, "corpo do arquivo");
    }
}

TEST_F(Http, BodiesArriveWholeAndEmptyOnesCount) {
    const Resultado binario = Obter(https("/binario"), opcoes);
    EXPECT_TRUE(binario.ok);
    // Must stop the test on a wrong size, since the loop indexes by it. The step of 997 takes 301
    // samples; at i = 997 the expected byte is 6979 % 256 = 67.
    ASSERT_EQ(binario.corpo.size(), 300000u);
    for (std::size_t i = 0; i < binario.corpo.size(); i += 997) {
        ASSERT_EQ(binario.corpo[i], static_cast<char>(i * 7 % 256)) << i;
    }
    EXPECT_TRUE(Obter(https("/vazio"), opcoes).ok);
    EXPECT_TRUE(Obter(http("/204"), opcoes).ok);
}

TEST_F(Http, EveryFailureGivesFalseAndPassesNoBodyOn) {
    // Each copy differs from the fixture's options in one setting, so a failure has one cause.
    Opcoes semCA = opcoes;
    semCA.certificadosCA.clear();
    Opcoes pequeno = opcoes;
    pequeno.limiteCorpo = 4096;
    Opcoes caInexistente = opcoes;
    caInexistente.certificadosCA = opcoes.certificadosCA + ".falta";

    struct Caso {
        std::string nome;
        std::string url;
        Opcoes opcoes;
        // True where the fault shows only after part of the body has been handed on: a cut body or
        // one past the limit. Elsewhere the receptor must not be called.
        bool podeTerPedacos = false;
    };
    std::vector<Caso> casos = {
        {"404", https("/404"), opcoes},
        {"500", https("/500"), opcoes},
        {"body cut short", https("/cortado"), opcoes, true},
        {"body cut short over http", http("/cortado"), opcoes, true},
        {"never answers", http("/mudo"), opcoes},
        {"never answers over https", https("/mudo"), opcoes},
        {"body over the limit", http("/grande"), pequeno, true},
        {"certificate for another host",
         "https://" + sitios.porNome(sitios.hostOutroNome()) + "/ok", opcoes},
        {"self-signed certificate", "https://" + sitios.porNome(sitios.hostProprio()) + "/ok",
         opcoes},
        {"authority not trusted (the system's)", https("/ok"), semCA},
        {"authority file missing", https("/ok"), caInexistente},
        {"https to a plain HTTP server", "https://" + sitios.hostSemTls() + "/ok", opcoes},
        {"name does not resolve", "http://" + NomeQueNaoResolve() + "/ok", opcoes},
        {"other scheme", "ftp://" + sitios.host() + "/ok", opcoes},
        {"file scheme", sitios.urlArquivo(), opcoes},
        {"no URL", "", opcoes},
    };
    // Only 2xx succeeds: every redirect fails, and none is followed.
    for (const char* status : {"/301", "/302", "/303", "/307", "/308"}) {
        casos.push_back({"redirect over http", http(status), opcoes});
        casos.push_back({"redirect over https", https(status), opcoes});
    }
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome + (" " + caso.url));
        const auto inicio = std::chrono::steady_clock::now();
        const Resultado r = Obter(caso.url, caso.opcoes);
        EXPECT_FALSE(r.ok);
        if (!caso.podeTerPedacos) {
            EXPECT_EQ(r.pedacos, 0);
        }
        // Lies between the 1 s silence limit and the 5 s total, so a silent server that ended only
        // at the total would fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, 4s);
    }
    // No redirect was followed, and a certificate for another name was refused before the
    // request.
    const Resultado alvos = Obter(http("/_alvos"), opcoes);
    // A failed request would leave corpo empty and make the next search pass for nothing, hence
    // the assertion.
    ASSERT_TRUE(alvos.ok);
    EXPECT_EQ(alvos.corpo.find("/destino-redirecionado"), std::string::npos) << alvos.corpo;
    EXPECT_EQ(Obter("http://" + sitios.hostOutroNome() + "/_alvos", opcoes).corpo, "");
    sitios.conferirRecusasTls();
}

TEST_F(Http, ARefusedConnectionFailsAtOnce) {
    const std::string fechado = sitios.hostFechado();
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_FALSE(Obter("http://" + fechado + "/ok", opcoes).ok);
    EXPECT_FALSE(Obter("https://" + fechado + "/ok", opcoes).ok);
    // One clock covers both attempts, so the limit holds for their sum.
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, sitios.limiteRecusa());
}

TEST_F(Http, AReceptorThatRefusesEndsTheRequest) {
    for (const std::string& url : {https("/binario"), http("/binario")}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(obter(url, opcoes, [](std::string_view) { return false; }));
        // The explicit return type is needed because a body that only throws would deduce void.
        // The exception must come out of obter as false, not reach the caller.
        EXPECT_FALSE(obter(url, opcoes, [](std::string_view) -> bool {
            throw std::runtime_error("disco cheio");
        }));
    }
}

// The defaults, which the program uses, also end a request to a server that never answers.
TEST_F(Http, DefaultTimeOutsEndASilentServer) {
    Opcoes padrao;
    padrao.certificadosCA = opcoes.certificadosCA;
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_FALSE(Obter(https("/mudo"), padrao).ok);
    const auto duracao = std::chrono::steady_clock::now() - inicio;
    // The lower bound shows that the silence limit ended the request, not some earlier failure; 1
    // s below and 10 s above allow for timing.
    EXPECT_GE(duracao, padrao.tempoSemDados - 1s);
    EXPECT_LT(duracao, padrao.tempoSemDados + 10s);
}

// A site that stops sending fails after the silence limit; one that keeps sending, however
// slowly, goes on up to the whole request's limit. The log names the limit that ended it.
TEST_F(Http, EachLimitEndsItsOwnCaseAndTheLogNamesIt) {
    // Stays above the 1 s silence limit, so the slow site still ends by the total. The same site
    // must succeed within 5 s and fail at 1.5 s.
    Opcoes curto = opcoes;
    curto.tempoTotal = 1500ms;
    ConferirLimites(sitios,
                    {
                        {"slow but sending", https("/lento"), opcoes, true, "status 200"},
                        {"slow but sending over http", http("/lento"), opcoes, true, "status 200"},
                        {"slow past the whole limit", http("/lento"), curto, false,
                         "tempo total esgotado (1500 ms)"},
                        {"headers never come", http("/mudo"), opcoes, false,
                         "tempo sem dados esgotado (1000 ms)"},
                        {"headers never come over https", https("/mudo"), opcoes, false,
                         "tempo sem dados esgotado (1000 ms)"},
                    });
}

// A stop asked from another thread ends a request that waits on a silent server long before its
// time-outs; one asked before the call fails it at once.
TEST_F(Http, AStopEndsTheRequestWithoutWaitingForTheTimeOuts) {
    Opcoes padrao;
    padrao.certificadosCA = opcoes.certificadosCA;
    for (const std::string& url : {https("/mudo"), http("/mudo")}) {
        // A stop source can't be reset, so each URL gets a new one and its token replaces the
        // last.
        std::stop_source parada;
        padrao.parada = parada.get_token();
        const auto inicio = std::chrono::steady_clock::now();
        // The 300 ms let the request reach its wait first. The jthread joins at the end of the
        // pass, before parada, declared earlier and used by reference, is destroyed.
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
    // This URL succeeds without a stop, so the false can only come from the token.
    EXPECT_FALSE(Obter(https("/ok"), padrao).ok);
}

}  // namespace
}  // namespace melkora::platform::http::teste
