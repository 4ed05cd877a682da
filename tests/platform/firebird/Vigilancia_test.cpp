#include <gtest/gtest.h>
#include <ibase.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/firebird/Banco.h"
#include "platform/firebird/Vigilancia.h"
#include "support/BancoTeste.h"
#include "support/ProxyTcp.h"
#include "support/ServidorMudo.h"

namespace melkora::fb {
namespace {

using teste::BancoTeste;
using teste::ProxyTcp;
using teste::ServidorMudo;
using namespace std::chrono_literals;

// Short enough for quick tests, long enough for any answer of a server on loopback.
constexpr std::chrono::seconds kLimite{5};
// Room for the cut to arrive on a busy machine.
constexpr std::chrono::seconds kFolga{5};

std::string nomeRemoto(std::uint16_t porta, const std::string& arquivo) {
    return "127.0.0.1/" + std::to_string(porta) + ":" + arquivo;
}

// A client whose abort waits until the call it aborts has ended: the call's end (which disarms
// the watchdog) must not wait for the abort, or neither would ever end.
TEST(EnlaceVigia, AnAbortThatWaitsForTheCallDoesNotHoldTheCallsEnd) {
    std::mutex mutex;
    std::condition_variable sinal;
    bool abortando = false;
    bool chamadaTerminou = false;
    Enlace enlace(50ms);
    enlace.anexado([&] {
        std::unique_lock trava(mutex);
        abortando = true;
        sinal.notify_all();
        // Bounded, so that a fault fails the test instead of hanging it.
        sinal.wait_for(trava, 5s, [&] { return chamadaTerminou; });
    });

    std::chrono::steady_clock::duration fimDaChamada{};
    {
        std::optional<Enlace::Espera> espera(std::in_place, &enlace);
        {
            std::unique_lock trava(mutex);
            ASSERT_TRUE(sinal.wait_for(trava, 5s, [&] { return abortando; }));
        }
        // The call fails on the abort and returns.
        const auto antes = std::chrono::steady_clock::now();
        espera.reset();
        fimDaChamada = std::chrono::steady_clock::now() - antes;
    }
    EXPECT_TRUE(enlace.cortado());
    {
        std::lock_guard trava(mutex);
        chamadaTerminou = true;
    }
    sinal.notify_all();
    EXPECT_LT(fimDaChamada, 1s);
}

// A server attachment through a relay that the test can break.
class EnlaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (IsSkipped()) {
            return;
        }
        conexao.conectar(nomeRemoto(proxy.porta(), banco.arquivo().string()), banco.parametros());
        aberta.sql("select id_usuario from sis_usuario");
        aberta.abrir();  // holds the default transaction, so the close has to commit
    }

    BancoTeste banco{BancoTeste::Modo::Servidor};
    ProxyTcp proxy{3050};
    Conexao conexao{carregarCliente()};
    Consulta aberta{conexao};
};

TEST_F(EnlaceTest, ResetLinkFailsTheNextCallAndCloseIsImmediate) {
    if (IsSkipped()) {
        return;
    }
    proxy.cortar(ProxyTcp::Corte::Reset);
    Consulta consulta(conexao);
    consulta.sql("select count(*) as qtde from sis_usuario");
    try {
        consulta.abrir();
        FAIL() << "the reset link still answered";
    } catch (const Erro& erro) {
        EXPECT_TRUE(erro.contem(isc_net_write_err) || erro.contem(isc_net_read_err) ||
                    erro.contem(isc_network_error))
            << erro.what();
    }
    const auto inicio = std::chrono::steady_clock::now();
    conexao.fechar();
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(2));
    EXPECT_FALSE(conexao.conectado());
}

TEST_F(EnlaceTest, CloseOverASilentLinkGivesUpWithinItsLimit) {
    if (IsSkipped()) {
        return;
    }
    proxy.congelar();
    const auto inicio = std::chrono::steady_clock::now();
    conexao.fechar();
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(25));
    EXPECT_FALSE(conexao.conectado());
}

TEST(LimiteEspera, AttachToAServerThatNeverAnswersFailsWithinTheLimit) {
    const std::vector<std::pair<const char*, ServidorMudo::Modo>> casos = {
        {"takes the connection and reads, never answers", ServidorMudo::Modo::Calado},
        {"leaves the connection request unanswered", ServidorMudo::Modo::FilaCheia},
    };
    for (const auto& [nome, modo] : casos) {
        SCOPED_TRACE(nome);
        ServidorMudo servidor(modo);
        Conexao conexao(carregarCliente());
        const auto inicio = std::chrono::steady_clock::now();
        try {
            conexao.conectar(nomeRemoto(servidor.porta(), "/tmp/X.FDB"), {"sysdba", "x"}, kLimite);
            FAIL() << "attached to a silent server";
        } catch (const Erro& erro) {
            const auto decorrido = std::chrono::steady_clock::now() - inicio;
            EXPECT_GE(decorrido, kLimite);
            EXPECT_LT(decorrido, kLimite + kFolga);
            EXPECT_EQ(erro.classe(), "EIBInterBaseError");
            EXPECT_NE(erro.codigoIsc(), 0) << erro.what();
        }
        EXPECT_FALSE(conexao.conectado());
    }
}

TEST(LimiteEspera, AttachThatHangsAfterTheServersFirstAnswerFailsWithinTheLimit) {
    BancoTeste banco(BancoTeste::Modo::Servidor);
    if (::testing::Test::IsSkipped()) {
        return;
    }
    ProxyTcp proxy(3050);
    proxy.congelarAposResposta();
    Conexao conexao(carregarCliente());
    const auto inicio = std::chrono::steady_clock::now();
    try {
        conexao.conectar(nomeRemoto(proxy.porta(), banco.arquivo().string()), banco.parametros(),
                         kLimite);
        FAIL() << "attached through a frozen relay";
    } catch (const Erro& erro) {
        const auto decorrido = std::chrono::steady_clock::now() - inicio;
        EXPECT_GE(decorrido, kLimite);
        EXPECT_LT(decorrido, kLimite + kFolga);
        EXPECT_EQ(erro.classe(), "EIBInterBaseError");
        // The watch ends the program on it: it must not go on without its database.
        EXPECT_TRUE(erro.conexaoPerdida()) << erro.what();
    }
    EXPECT_FALSE(conexao.conectado());
}

// A server that stops answering while its TCP link stays up: whichever call meets the silence
// fails once the limit is over, as a lost connection; later calls and the close do not wait.
TEST(LimiteEspera, CallsOnAServerThatStoppedAnsweringFailWithinTheLimitAsALoss) {
    BancoTeste banco(BancoTeste::Modo::Servidor);
    if (::testing::Test::IsSkipped()) {
        return;
    }
    struct Caso {
        const char* nome;
        std::string sqlAberta;  // the query open when the server goes silent
        std::function<void(Conexao&, Consulta& aberta)> chamada;
    };
    const std::string pequena = "select id_usuario from sis_usuario";
    // More rows than one batch from the server holds.
    const std::string grande =
        "select a.rdb$relation_id as id from rdb$relations a cross join rdb$relations b cross "
        "join rdb$relations c";
    const std::vector<Caso> casos = {
        {"prepare and open a query", pequena,
         [](Conexao& conexao, Consulta&) {
             Consulta consulta(conexao);
             consulta.sql("select count(*) as qtde from sis_usuario");
             consulta.abrir();
         }},
        {"execute a statement", pequena,
         [](Conexao& conexao, Consulta&) {
             Consulta consulta(conexao);
             consulta.sql("update sis_usuario set nm_acesso = nm_acesso");
             consulta.executar();
         }},
        {"fetch past the rows received", grande,
         [](Conexao&, Consulta& aberta) {
             while (!aberta.fimDados()) {
                 aberta.proximo();
             }
         }},
        {"commit the default transaction", pequena,
         [](Conexao& conexao, Consulta&) { conexao.transacaoPadrao().commit(); }},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        ProxyTcp proxy(3050);
        Conexao conexao(carregarCliente());
        conexao.conectar(nomeRemoto(proxy.porta(), banco.arquivo().string()), banco.parametros(),
                         kLimite);
        Consulta aberta(conexao);
        aberta.sql(caso.sqlAberta);
        aberta.abrir();

        proxy.congelar();
        const auto inicio = std::chrono::steady_clock::now();
        try {
            caso.chamada(conexao, aberta);
            ADD_FAILURE() << "the silent server answered";
        } catch (const Erro& erro) {
            const auto decorrido = std::chrono::steady_clock::now() - inicio;
            EXPECT_GE(decorrido, kLimite);
            EXPECT_LT(decorrido, kLimite + kFolga);
            EXPECT_TRUE(erro.conexaoPerdida()) << erro.what();
        }

        const auto depois = std::chrono::steady_clock::now();
        Consulta outra(conexao);
        outra.sql("select count(*) as qtde from sis_usuario");
        try {
            outra.abrir();
            ADD_FAILURE() << "the cut link answered";
        } catch (const Erro& erro) {
            EXPECT_TRUE(erro.conexaoPerdida()) << erro.what();
        }
        conexao.fechar();
        EXPECT_LT(std::chrono::steady_clock::now() - depois, 2s);
        EXPECT_FALSE(conexao.conectado());
    }
}

}  // namespace
}  // namespace melkora::fb
