#include "update/PedidoVersao.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/CertificadosTeste.h"
#include "support/ServidorHttpTeste.h"
#include "support/ServidorMudo.h"

namespace melkora::update {
namespace {

using namespace std::chrono_literals;
using teste::RequisicaoRecebida;
using teste::RespostaTeste;

const std::string kArquivo = "/update/Atualizacao/melkora%20Vuzuvov/2024.11.2.ERP";

// The threads of this process, as the system counts them.
std::size_t threadsDoProcesso() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& t : std::filesystem::directory_iterator("/proc/self/task")) {
        ++n;
    }
    return n;
}

// A site that speaks https and http on one port, so that both base addresses reach it.
class PedidoVersao : public testing::Test {
protected:
    PedidoVersao() : site(autoridade.emitir("IP:127.0.0.1")) {
        configuracoes.hostSite = site.host();
        configuracoes.certificadosCA = autoridade.certificado();
    }

    // The requests of one scheme, in order.
    std::vector<std::string> alvos(bool tls) const {
        std::vector<std::string> r;
        for (const auto& requisicao : site.requisicoes()) {
            if (requisicao.tls == tls) {
                r.push_back(requisicao.alvo);
            }
        }
        return r;
    }

    teste::AutoridadeTeste autoridade;
    teste::ServidorHttpTeste site;
    config::Configuracoes configuracoes;
};

// The answer is the one of the order "https when its root page answers, else http", whichever
// comes first: https's file when the probe answered (even when http answers first and
// otherwise), http's only when the probe failed, none when the chosen fetch failed.
TEST_F(PedidoVersao, TheAnswerIsTheOneOfTheAddressOrder) {
    struct Caso {
        const char* nome;
        RespostaTeste raizHttps;
        RespostaTeste arquivoHttps;
        RespostaTeste arquivoHttp;
        std::optional<std::string> esperado;
    };
    const auto lento = [](RespostaTeste r) {
        r.modo = RespostaTeste::Modo::AosPoucos;
        r.intervalo = 100ms;
        return r;
    };
    const std::vector<Caso> casos = {
        {"https answers; http first and otherwise", RespostaTeste::comStatus(200, "raiz"),
         lento(RespostaTeste::comStatus(200, "pelo https")),
         RespostaTeste::comStatus(200, "pelo http"), "pelo https"},
        {"https answers, its file is missing; http has it", RespostaTeste::comStatus(200),
         RespostaTeste::comStatus(404), RespostaTeste::comStatus(200, "pelo http"), std::nullopt},
        {"https root page fails", RespostaTeste::comStatus(500),
         RespostaTeste::comStatus(200, "pelo https"), RespostaTeste::comStatus(200, "pelo http"),
         "pelo http"},
        {"https root page redirects", RespostaTeste::redirecionar("/outra"),
         RespostaTeste::comStatus(200, "pelo https"), RespostaTeste::comStatus(200, "pelo http"),
         "pelo http"},
        {"both fail", RespostaTeste::comStatus(500), RespostaTeste::comStatus(200, "pelo https"),
         RespostaTeste::comStatus(404), std::nullopt},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        site.responderPadrao([&caso](const RequisicaoRecebida& requisicao) {
            if (requisicao.alvo == "/" && requisicao.tls) {
                return caso.raizHttps;
            }
            if (requisicao.alvo == kArquivo) {
                return requisicao.tls ? caso.arquivoHttps : caso.arquivoHttp;
            }
            return RespostaTeste::comStatus(404);
        });
        PedidoVersaoErp pedido(configuracoes, "2024.11.2");
        EXPECT_EQ(pedido.resposta([] { return false; }), caso.esperado);
    }
}

// A site without TLS: the probe's handshake fails and http's answer counts.
TEST_F(PedidoVersao, WithoutTlsHttpsAnswerCounts) {
    teste::ServidorHttpTeste semTls;
    semTls.responder(kArquivo, RespostaTeste::comStatus(200, "pelo http"));
    configuracoes.hostSite = semTls.host();
    PedidoVersaoErp pedido(configuracoes, "2024.11.2");
    EXPECT_EQ(pedido.resposta([] { return false; }), "pelo http");
    EXPECT_EQ(semTls.alvos(), std::vector<std::string>{kArquivo});
    EXPECT_GE(semTls.handshakesRecusados(), 1);
}

// The http fetch does not wait for the probe: here the root page answers only once http's
// request has come, and a probe that ran first would have run out of time instead.
TEST_F(PedidoVersao, HttpIsAskedWhileTheProbeWaits) {
    std::mutex mutex;
    std::condition_variable chegou;
    bool httpPedido = false;
    site.responderPadrao([&](const RequisicaoRecebida& requisicao) {
        if (requisicao.alvo == "/" && requisicao.tls) {
            std::unique_lock trava(mutex);
            chegou.wait_for(trava, 2 * kSemDadosPedidoVersao, [&] { return httpPedido; });
            return RespostaTeste::comStatus(httpPedido ? 200 : 503);
        }
        if (requisicao.alvo == kArquivo && requisicao.tls) {
            return RespostaTeste::comStatus(200, "pelo https");
        }
        if (requisicao.alvo == kArquivo) {
            {
                std::lock_guard trava(mutex);
                httpPedido = true;
            }
            chegou.notify_all();
            return RespostaTeste::comStatus(200, "pelo http");
        }
        return RespostaTeste::comStatus(404);
    });
    PedidoVersaoErp pedido(configuracoes, "2024.11.2");
    EXPECT_EQ(pedido.resposta([] { return false; }), "pelo https");
}

// The probe starts with the object, before the version is known; the version's file is asked
// for only once it is given.
TEST_F(PedidoVersao, TheProbeStartsBeforeTheVersionIsKnown) {
    site.responder("/", RespostaTeste::comStatus(200, "raiz"));
    site.responder(kArquivo, RespostaTeste::comStatus(200, "o arquivo"));
    PedidoVersaoErp pedido(configuracoes);
    EXPECT_FALSE(pedido.pedido());
    for (int i = 0; i < 200 && alvos(true).empty(); ++i) {
        std::this_thread::sleep_for(50ms);
    }
    std::this_thread::sleep_for(200ms);  // whatever else it would ask now, it would have asked
    EXPECT_EQ(alvos(true), std::vector<std::string>{"/"});
    EXPECT_TRUE(alvos(false).empty());

    pedido.pedir("2024.11.2");
    pedido.pedir("2025.1");  // only the first counts
    EXPECT_TRUE(pedido.pedido());
    EXPECT_EQ(pedido.versao(), "2024.11.2");
    EXPECT_EQ(pedido.resposta([] { return false; }), "o arquivo");
    EXPECT_EQ(alvos(true), (std::vector<std::string>{"/", kArquivo}));
}

// Without the version there is nothing to wait for: no answer, and nothing left running.
TEST_F(PedidoVersao, WithoutTheVersionThereIsNoAnswer) {
    site.responder("/", RespostaTeste::comStatus(200, "raiz"));
    PedidoVersaoErp pedido(configuracoes);
    EXPECT_EQ(pedido.resposta([] { return false; }), std::nullopt);
    EXPECT_TRUE(pedido.consumido());
    pedido.pedir("2024.11.2");  // too late: the request was given up
    EXPECT_FALSE(pedido.pedido());
}

// A probe that answered waits for the version; told to stop, it ends while its owner stays
// (the program stays in the tray after a start-up that stopped before the version was read).
TEST_F(PedidoVersao, AStoppedProbeEndsWithoutItsOwnerGoing) {
    site.responder("/", RespostaTeste::comStatus(200, "raiz"));
    const std::size_t antes = threadsDoProcesso();
    PedidoVersaoErp pedido(configuracoes);
    for (int i = 0; i < 200 && alvos(true).empty(); ++i) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(alvos(true), std::vector<std::string>{"/"});
    pedido.parar();
    for (int i = 0; i < 200 && threadsDoProcesso() > antes; ++i) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(threadsDoProcesso(), antes);
}

// A request that is given up on, stopped or whose owner goes, stops its transfers: the owner
// never waits on the network for the request's whole time, and no thread of it is left.
TEST_F(PedidoVersao, AStoppedRequestLeavesNothingRunning) {
    const std::size_t antes = threadsDoProcesso();
    {
        teste::ServidorMudo calado(teste::ServidorMudo::Modo::Calado);
        teste::ServidorMudo filaCheia(teste::ServidorMudo::Modo::FilaCheia);
        enum class Fim { Desiste, Para, Vai };
        for (const auto porta : {calado.porta(), filaCheia.porta()}) {
            for (const Fim fim : {Fim::Desiste, Fim::Para, Fim::Vai}) {
                for (const bool comVersao : {true, false}) {
                    SCOPED_TRACE(std::to_string(porta) + " " +
                                 std::to_string(static_cast<int>(fim)) + " " +
                                 std::to_string(comVersao));
                    config::Configuracoes mudo = configuracoes;
                    mudo.hostSite = "127.0.0.1:" + std::to_string(porta);
                    const auto inicio = std::chrono::steady_clock::now();
                    {
                        PedidoVersaoErp pedido(mudo, 60s);
                        if (comVersao) {
                            pedido.pedir("2024.11.2");
                        }
                        if (fim == Fim::Desiste) {
                            EXPECT_EQ(pedido.resposta([] { return true; }), std::nullopt);
                            EXPECT_EQ(pedido.resposta([] { return false; }), std::nullopt);
                        } else if (fim == Fim::Para) {
                            pedido.parar();
                        }
                    }
                    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 10s);
                }
            }
        }
    }
    EXPECT_EQ(threadsDoProcesso(), antes);
}

}  // namespace
}  // namespace melkora::update
