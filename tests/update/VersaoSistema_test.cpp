#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/PassosInicio.h"
#include "platform/Arquivos.h"
#include "platform/Encerramento.h"
#include "support/BancoTeste.h"
#include "support/CertificadosTeste.h"
#include "support/GuardaConectado.h"
#include "support/InstalacaoErp.h"
#include "support/JanelaTeste.h"
#include "support/PlataformaFalsa.h"
#include "support/ServidorMudo.h"
#include "update/AutoAtualizacao.h"
#include "update/PedidoVersao.h"

namespace melkora::update {
namespace {

using namespace std::chrono_literals;
namespace arquivos = platform::arquivos;
using teste::RespostaTeste;

const std::string kPasta = "/update/Atualizacao/melkora%20Vuzuvov/";
const std::string kEntrada =
    "ATUALIZAÇÃO: Já está disponível uma nova versão do sistema melkora Zazivid. Faça a "
    "atualização assim que possível.";

class VersaoSistema : public testing::Test {
protected:
    VersaoSistema() {
        banco.executar(
            "insert into SIS_USUARIO (ID_USUARIO, NM_USUARIO, NM_ACESSO) values (1, 'Ana', "
            "'ana.souza')");
        banco.executar(
            "insert into TAB_PARAMETRO (ID_PARAMETRO, VERSAO_ERP) values (1, "
            "'2024.11.2')");
        erp.configurarBanco(banco.nome());
        erp.site.responderPadrao(
            [](const teste::RequisicaoRecebida&) { return RespostaTeste::comStatus(404); });
    }

    // The main window connected, with its update context, and the notice header in place.
    std::unique_ptr<teste::JanelaTeste> principal(config::Ambiente ambiente) {
        auto frm = std::make_unique<teste::JanelaTeste>(falsa.plataforma, std::move(ambiente));
        frm->conectarPelaConfiguracao();
        frm->aviso().definirItens(checks::CabecalhoMensagens("ana.souza"));
        frm->aviso().definirNumero(1);
        return frm;
    }

    bool temporarioExiste() const {
        return arquivos::arquivoExiste(erp.pastaAtualizacao() + "/versao.tmp");
    }

    // The update folder's entries, sorted; a check leaves them as it found them.
    std::vector<std::string> entradasAtualizacao() const {
        std::vector<std::string> nomes;
        for (const auto& e : std::filesystem::directory_iterator(erp.pastaAtualizacao())) {
            nomes.push_back(e.path().filename().string());
        }
        std::sort(nomes.begin(), nomes.end());
        return nomes;
    }

    teste::BancoTeste banco;
    teste::InstalacaoErp erp;
    teste::PlataformaFalsa falsa;
};

TEST_F(VersaoSistema, ThePublishedVersionAddsNothing) {
    erp.site.responder(kPasta + "2024.11.2.ERP", RespostaTeste::comStatus(200, "qualquer"));
    auto frm = principal(erp.ambiente());
    frm->VerificarVersaoSistema();
    EXPECT_EQ(frm->aviso().itens(), checks::CabecalhoMensagens("ana.souza"));
    EXPECT_EQ(frm->aviso().numero(), 1);
    EXPECT_FALSE(temporarioExiste());
    EXPECT_EQ(erp.site.alvos(), std::vector<std::string>{kPasta + "2024.11.2.ERP"});
    EXPECT_TRUE(falsa.ui.mensagens.empty());
    EXPECT_EQ(entradasAtualizacao(),
              (std::vector<std::string>{"melkoraAssistente", "melkoraAtualizador.exe"}));
}

// A link planted at the temporary file's name is not written through, whatever the result.
TEST_F(VersaoSistema, ALinkAtTheTemporaryNameIsNotWrittenThrough) {
    teste::PastaTemporaria fora;
    const std::string alvo = fora.escrever("alvo", "intocado");
    std::filesystem::create_symlink(alvo, erp.pastaAtualizacao() + "/versao.tmp");
    std::filesystem::create_symlink(fora / "sumiu", erp.pastaAtualizacao() + "/.versao.tmp");
    const auto antes = entradasAtualizacao();
    for (const int status : {200, 404}) {
        SCOPED_TRACE(status);
        erp.site.responder(kPasta + "2024.11.2.ERP", RespostaTeste::comStatus(status, "corpo"));
        auto frm = principal(erp.ambiente());
        frm->VerificarVersaoSistema();
        EXPECT_EQ(frm->aviso().numero(), status == 200 ? 1 : 2);
        EXPECT_EQ(arquivos::lerArquivo(alvo), "intocado");
        EXPECT_FALSE(std::filesystem::exists(fora / "sumiu"));
        EXPECT_EQ(entradasAtualizacao(), antes);
    }
}

// No site configured: nothing is asked and no entry is added, even when the update folder is
// missing (nothing is written there either).
TEST_F(VersaoSistema, NoSiteConfiguredAsksNothingAndAddsNothing) {
    config::Ambiente semSite = erp.ambiente();
    semSite.configuracoes.hostSite.clear();
    for (const bool comPasta : {true, false}) {
        SCOPED_TRACE(comPasta);
        auto frm = principal(semSite);
        if (!comPasta) {
            std::filesystem::remove_all(erp.pastaAtualizacao());
        }
        frm->VerificarVersaoSistema();
        EXPECT_EQ(frm->aviso().itens(), checks::CabecalhoMensagens("ana.souza"));
        EXPECT_EQ(frm->aviso().numero(), 1);
        EXPECT_EQ(VerificarVersaoErp(semSite.configuracoes, frm->execucao.contextoAtualizacao,
                                     "2024.11.2"),
                  "DIFERENTE");
    }
    EXPECT_TRUE(erp.site.requisicoes().empty());
    EXPECT_TRUE(falsa.ui.mensagens.empty());
}

TEST_F(VersaoSistema, AnyFailedFetchAddsOneEntry) {
    RespostaTeste redirecionar = RespostaTeste::redirecionar(kPasta + "2025.1.ERP");
    erp.site.responder(kPasta + "2025.1.ERP", RespostaTeste::comStatus(200));
    erp.site.responder(kPasta + "2024.11.2.ERP", redirecionar);
    {
        auto frm = principal(erp.ambiente());
        frm->VerificarVersaoSistema();
        auto esperado = checks::CabecalhoMensagens("ana.souza");
        esperado.push_back("1)" + kEntrada);
        EXPECT_EQ(frm->aviso().itens(), esperado);
        EXPECT_EQ(frm->aviso().numero(), 2);
        EXPECT_FALSE(temporarioExiste());
        EXPECT_EQ(entradasAtualizacao(),
                  (std::vector<std::string>{"melkoraAssistente", "melkoraAtualizador.exe"}));
        EXPECT_EQ(erp.site.alvos(), std::vector<std::string>{kPasta + "2024.11.2.ERP"});
    }
    for (const auto& [nome, resposta] : std::vector<std::pair<const char*, RespostaTeste>>{
             {"404", RespostaTeste::comStatus(404)}, {"500", RespostaTeste::comStatus(500)}}) {
        SCOPED_TRACE(nome);
        erp.site.responder(kPasta + "2024.11.2.ERP", resposta);
        auto frm = principal(erp.ambiente());
        frm->aviso().definirNumero(7);
        frm->VerificarVersaoSistema();
        EXPECT_EQ(frm->aviso().itens().back(), "7)" + kEntrada);
        EXPECT_EQ(frm->aviso().numero(), 8);
    }
    // Offline: nothing listens where the site should be.
    config::Ambiente offline = erp.ambiente();
    offline.configuracoes.hostSite = "127.0.0.1:9";
    auto frm = principal(offline);
    frm->VerificarVersaoSistema();
    EXPECT_EQ(frm->aviso().itens().back(), "1)" + kEntrada);
    EXPECT_FALSE(temporarioExiste());
}

// The version goes into the path percent-encoded, so nothing in it changes the path.
TEST_F(VersaoSistema, TheVersionIsOnePathSegment) {
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"", "Versao%20Inicial.ERP"},
        {"7/../../x?y=1#z", "7%2F..%2F..%2Fx%3Fy%3D1%23z.ERP"},
        {"versão 2", "vers%C3%A3o%202.ERP"},
    };
    for (const auto& [versao, arquivo] : casos) {
        SCOPED_TRACE(versao);
        banco.executar(versao.empty() ? std::string("update TAB_PARAMETRO set VERSAO_ERP = null")
                                      : "update TAB_PARAMETRO set VERSAO_ERP = '" + versao + "'");
        erp.site.responder(kPasta + arquivo, RespostaTeste::comStatus(200));
        auto frm = principal(erp.ambiente());
        frm->VerificarVersaoSistema();
        EXPECT_EQ(frm->aviso().numero(), 1);
        EXPECT_EQ(erp.site.alvos().back(), kPasta + arquivo);
    }
}

TEST_F(VersaoSistema, OverHttpsWhenTheSiteAnswersIt) {
    teste::AutoridadeTeste autoridade;
    teste::ServidorHttpTeste site(autoridade.emitir("IP:127.0.0.1"));
    site.responder("/", RespostaTeste::comStatus(200, "raiz"));
    site.responder(kPasta + "2024.11.2.ERP", RespostaTeste::comStatus(200, "ok"));
    config::Ambiente ambiente = erp.ambiente();
    ambiente.configuracoes.hostSite = site.host();
    ambiente.configuracoes.certificadosCA = autoridade.certificado();
    auto frm = principal(ambiente);
    frm->VerificarVersaoSistema();
    EXPECT_EQ(frm->aviso().numero(), 1);
    ASSERT_EQ(site.requisicoes().size(), 2u);
    EXPECT_TRUE(site.requisicoes()[0].tls);
    EXPECT_EQ(site.requisicoes()[0].alvo, "/");
    EXPECT_TRUE(site.requisicoes()[1].tls);
    EXPECT_EQ(site.requisicoes()[1].alvo, kPasta + "2024.11.2.ERP");
}

// A missing update folder: the creation error reaches the caller, no entry is added, and
// nothing was asked of the site's version folder.
TEST_F(VersaoSistema, AMissingUpdateFolderIsAnError) {
    auto frm = principal(erp.ambiente());
    std::filesystem::remove_all(erp.pastaAtualizacao());
    EXPECT_THROW(frm->VerificarVersaoSistema(), std::system_error);
    EXPECT_EQ(frm->aviso().itens(), checks::CabecalhoMensagens("ana.souza"));
    EXPECT_EQ(frm->aviso().numero(), 1);
    EXPECT_TRUE(erp.site.alvos().empty());
}

// A fresh installation without a site: the start-up adds no entry and opens no notice.
TEST_F(VersaoSistema, StartUpWithoutASiteOpensNoNotice) {
    teste::GuardaConectado guarda(banco.nome(), banco.parametros().senha);  // no other finding
    config::Ambiente semSite = erp.ambiente();
    semSite.configuracoes.hostSite.clear();
    teste::JanelaTeste frm(falsa.plataforma, semSite);
    frm.FormCreate();
    EXPECT_EQ(frm.aviso().itens(), checks::CabecalhoMensagens("ana.souza"));
    EXPECT_EQ(frm.aviso().numero(), 1);
    EXPECT_TRUE(falsa.shell.abertos.empty());
    EXPECT_TRUE(falsa.ui.mensagens.empty());
    EXPECT_TRUE(erp.site.requisicoes().empty());
    EXPECT_TRUE(falsa.ui.timer);
}

// The start-up as a whole: a quiet start, then the demo's "newer copy" start.
TEST_F(VersaoSistema, StartUpGoesQuietlyUntilTheCopyDiffers) {
    erp.site.responder(kPasta + "2024.11.2.ERP", RespostaTeste::comStatus(200));
    {
        teste::JanelaTeste frm(falsa.plataforma, erp.ambiente());
        frm.FormCreate();
        EXPECT_TRUE(falsa.ui.mensagens.empty());
        EXPECT_TRUE(falsa.shell.iniciados.empty());
        EXPECT_EQ(erp.site.alvos(), std::vector<std::string>{kPasta + "2024.11.2.ERP"});
        EXPECT_EQ(frm.execucao.contextoAtualizacao.sPastaAtualizacao, erp.pastaAtualizacao());
        EXPECT_TRUE(falsa.ui.timer);
    }

    arquivos::apagarArquivo(erp.pastaAtualizacao() + "/melkoraAssistente");
    const std::string novo = erp.raiz.escrever("Update/melkoraAssistente", "a new build");
    std::filesystem::last_write_time(novo, std::filesystem::last_write_time(erp.programa()) + 1h);
    arquivos::apagarArquivo(erp.pastaPrograma() + "/melkoraAssistenteMSG.txt");
    falsa.ui.timer = false;
    teste::JanelaTeste frm(falsa.plataforma, erp.ambiente());
    EXPECT_THROW(frm.FormCreate(), ProgramaEncerrado);
    EXPECT_EQ(falsa.shell.codigoEncerramento, 0);
    EXPECT_EQ(falsa.ui.avisosAtualizacao.size(), 1u);
    EXPECT_EQ(falsa.relogio.esperas, std::vector<std::chrono::milliseconds>{5000ms});
    ASSERT_EQ(falsa.shell.iniciados.size(), 1u);
    EXPECT_EQ(falsa.shell.iniciados[0][0], erp.pastaAtualizacao() + "/melkoraAtualizador.exe");
    EXPECT_FALSE(arquivos::arquivoExiste(erp.pastaPrograma() + "/melkoraAssistenteMSG.txt"));
    EXPECT_FALSE(falsa.ui.timer);
}

// The start-up asks the site in the background and waits for it at the version check, within
// its time: a slow answer in time counts as it always did; a site that answers too late, never
// answers or drops the packets counts as a failed fetch, the same first entry as before.
TEST_F(VersaoSistema, StartUpWaitsForTheSiteOnlyWithinItsTime) {
    teste::GuardaConectado guarda(banco.nome(), banco.parametros().senha);
    teste::ServidorMudo calado(teste::ServidorMudo::Modo::Calado);
    teste::ServidorMudo filaCheia(teste::ServidorMudo::Modo::FilaCheia);
    erp.site.responderPadrao([](const teste::RequisicaoRecebida& requisicao) {
        if (requisicao.alvo == kPasta + "2024.11.2.ERP") {
            std::this_thread::sleep_for(1200ms);  // slow, but well within the time
            return RespostaTeste::comStatus(200, "ok");
        }
        if (requisicao.alvo == kPasta + "2024.11.3.ERP") {
            std::this_thread::sleep_for(kLimitePedidoVersao + 3s);  // in time for nothing
            return RespostaTeste::comStatus(200, "ok");
        }
        if (requisicao.alvo == kPasta + "2024.11.4.ERP") {
            RespostaTeste mudo;
            mudo.modo = RespostaTeste::Modo::NuncaResponde;
            return mudo;
        }
        if (requisicao.alvo == kPasta + "2024.11.5.ERP") {
            // Never silent for the request's own limit, done long after the wait's deadline.
            RespostaTeste aosPoucos = RespostaTeste::comStatus(200, std::string(24, 'x'));
            aosPoucos.modo = RespostaTeste::Modo::AosPoucos;
            aosPoucos.intervalo = kSemDadosPedidoVersao / 4;
            return aosPoucos;
        }
        return RespostaTeste::comStatus(404);
    });
    struct Caso {
        const char* nome;
        std::string host;
        std::string versao;
        bool entrada;
    };
    const std::vector<Caso> casos = {
        {"slow in time", erp.site.host(), "2024.11.2", false},
        {"too late", erp.site.host(), "2024.11.3", true},
        {"never answers the fetch", erp.site.host(), "2024.11.4", true},
        {"sends steadily past the deadline", erp.site.host(), "2024.11.5", true},
        {"accepts, never answers", "127.0.0.1:" + std::to_string(calado.porta()), "2024.11.2",
         true},
        {"drops the packets", "127.0.0.1:" + std::to_string(filaCheia.porta()), "2024.11.2", true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        banco.executar("update TAB_PARAMETRO set VERSAO_ERP = '" + caso.versao + "'");
        config::Ambiente ambiente = erp.ambiente();
        ambiente.configuracoes.hostSite = caso.host;
        teste::JanelaTeste frm(falsa.plataforma, ambiente);
        const auto inicio = std::chrono::steady_clock::now();
        frm.FormCreate();
        // The wait's deadline, whatever the request's own limits would allow.
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, kLimitePedidoVersao + 3s);
        auto esperado = checks::CabecalhoMensagens("ana.souza");
        if (caso.entrada) {
            esperado.push_back("1)" + kEntrada);
        }
        EXPECT_EQ(frm.aviso().itens(), esperado);
        EXPECT_EQ(frm.aviso().numero(), caso.entrada ? 2 : 1);
        EXPECT_FALSE(temporarioExiste());
        EXPECT_TRUE(falsa.ui.mensagens.empty());
        EXPECT_TRUE(falsa.ui.timer);
        falsa.ui.timer = false;
    }
}

// A request that is given up on, or whose owner goes, stops its transfer: the owner never waits
// on the network for the request's whole time.
TEST_F(VersaoSistema, AVersionRequestGivenUpOnStopsAtOnce) {
    teste::ServidorMudo calado(teste::ServidorMudo::Modo::Calado);
    config::Configuracoes configuracoes = erp.ambiente().configuracoes;
    configuracoes.hostSite = "127.0.0.1:" + std::to_string(calado.porta());
    for (const bool esperar : {true, false}) {
        SCOPED_TRACE(esperar);
        const auto inicio = std::chrono::steady_clock::now();
        {
            PedidoVersaoErp pedido(configuracoes, "2024.11.2", 60s);
            if (esperar) {
                EXPECT_EQ(pedido.resposta([] { return true; }), std::nullopt);
                EXPECT_TRUE(pedido.consumido());
                EXPECT_EQ(pedido.resposta([] { return false; }), std::nullopt);
            }
        }
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, 10s);
    }
}

// The start-up probes the site from its first step, beside the ERP's files and the connection,
// and takes the https answer that the probe leads to.
TEST_F(VersaoSistema, StartUpProbesTheSiteBeforeTheConnection) {
    teste::AutoridadeTeste autoridade;
    teste::ServidorHttpTeste site(autoridade.emitir("IP:127.0.0.1"));
    site.responder("/", RespostaTeste::comStatus(200, "raiz"));
    site.responder(kPasta + "2024.11.2.ERP", RespostaTeste::comStatus(200, "ok"));
    config::Ambiente ambiente = erp.ambiente();
    ambiente.configuracoes.hostSite = site.host();
    ambiente.configuracoes.certificadosCA = autoridade.certificado();
    app::Execucao execucao;
    int passos = 0;
    bool sondadoAntesDaConexao = false;
    app::ExecutarInicio(falsa.plataforma, ambiente, execucao, [&] {
        if (passos++ == 0) {  // the configuration is read, the connection not made yet
            EXPECT_FALSE(execucao.sessao);
            for (int i = 0; i < 200 && site.requisicoes().empty(); ++i) {
                std::this_thread::sleep_for(50ms);
            }
            sondadoAntesDaConexao = !site.requisicoes().empty();
        }
    });
    EXPECT_TRUE(sondadoAntesDaConexao);
    // An http fetch may have run beside a probe that had not answered yet; it does not count.
    std::vector<std::string> pelaTls;
    for (const auto& requisicao : site.requisicoes()) {
        if (requisicao.tls) {
            pelaTls.push_back(requisicao.alvo);
        }
    }
    EXPECT_EQ(pelaTls, (std::vector<std::string>{"/", kPasta + "2024.11.2.ERP"}));
    EXPECT_EQ(
        std::count(execucao.aviso.itens().begin(), execucao.aviso.itens().end(), "1)" + kEntrada),
        0);
    EXPECT_FALSE(temporarioExiste());
    EXPECT_TRUE(falsa.ui.timer);
}

// A missing update folder is still the check's error, whatever the site does.
TEST_F(VersaoSistema, AMissingUpdateFolderIsAnErrorAlsoWithAnEarlyRequest) {
    erp.site.responder(kPasta + "2024.11.2.ERP", RespostaTeste::comStatus(200, "ok"));
    PedidoVersaoErp pedido(erp.ambiente().configuracoes, "2024.11.2");
    std::filesystem::remove_all(erp.pastaAtualizacao());
    ContextoAtualizacao contexto;
    contexto.sPastaAtualizacao = erp.pastaAtualizacao();
    EXPECT_THROW(VerificarVersaoErp(contexto, pedido, [] { return false; }), std::system_error);
}

}  // namespace
}  // namespace melkora::update
