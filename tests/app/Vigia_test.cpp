#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <memory>

#include "app/Entrada.h"
#include "platform/Encerramento.h"
#include "support/BancoTeste.h"
#include "support/InstalacaoErp.h"
#include "support/JanelaTeste.h"
#include "support/PlataformaFalsa.h"
#include "support/ProcessoAuxiliar.h"
#include "support/ProxyTcp.h"

namespace melkora::app {
namespace {

using namespace std::chrono_literals;
using teste::ProxyTcp;

const std::string kFim = "O sistema será finalizado. Erro: ";
const std::string kErroVigia = "Não foi possível verificar as pendências do seu Depto. Erro: ";

// Sockets this process holds open.
int ContarSockets() {
    int sockets = 0;
    DIR* pasta = opendir("/proc/self/fd");
    while (const dirent* entrada = readdir(pasta)) {
        struct stat st {};
        const std::string caminho = std::string("/proc/self/fd/") + entrada->d_name;
        if (stat(caminho.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
            ++sockets;
        }
    }
    closedir(pasta);
    return sockets;
}

// A running watch: the user (commercial department, warned) connected, the start-up done and
// the timer on, with an ERP stand-in running unless a test ends it.
class Vigia : public ::testing::Test {
protected:
    explicit Vigia(teste::BancoTeste::Modo modo = teste::BancoTeste::Modo::Embutido)
        : banco(modo) {}

    void SetUp() override {
        if (IsSkipped()) {
            return;
        }
        erpAlheio = teste::ErpEmExecucao();
        banco.script(
            "insert into SIS_USUARIO (ID_USUARIO, NM_ACESSO, ST_AVISAR_PEND_DEPTO) values (1, "
            "'ana', 'S');\n"
            "insert into FIX_SITUACAO_ORCAMENTO values (1, -344);\n");
        iniciarErp("melkoraEmpresa4.exe");
    }

    void iniciarErp(const std::string& nome) {
        erpProcesso = std::make_unique<teste::ProcessoAuxiliar>(
            teste::CopiarSleep(erp.raiz.criarPasta("bin-" + nome), nome),
            std::vector<std::string>{nome, "600"});
    }

    // Connects as the start-up does and turns the watch on.
    void conectar(const std::string& stringConexao) {
        erp.configurarBanco(stringConexao);
        config::Ambiente ambiente = erp.ambiente({"1"});
        ambiente.configuracoes.usuarioBanco = banco.parametros().usuario;
        ambiente.configuracoes.senhaBanco = banco.parametros().senha;
        frm = std::make_unique<teste::JanelaTeste>(falsa.plataforma, ambiente);
        frm->conectar(stringConexao, 1);
        frm->sessao()->departamentos = "-344";
        frm->VerificarPendenciasDepto(true);
        falsa.ui.ligarTimer(true);
    }

    void operacao(int id) const {
        banco.executar(
            "insert into MOV_NF_COMERCIO (ID_NF_COMERCIO, ID_SITUACAO_ORCAMENTO) values (" +
            std::to_string(id) + ", 1)");
    }

    bool saiu() const { return falsa.ui.encerrada && frm->sessao() == nullptr; }

    // Another program's process under the ERP's name (a demo's stand-in, say) keeps the watch
    // alive: the exits on a missing ERP cannot be seen then.
    bool erpAlheio = false;

    teste::TravaProcessosErp trava;
    teste::BancoTeste banco;
    teste::InstalacaoErp erp;
    teste::PlataformaFalsa falsa;
    std::unique_ptr<teste::ProcessoAuxiliar> erpProcesso;
    std::unique_ptr<teste::JanelaTeste> frm;
};

TEST_F(Vigia, TickAnnouncesNewOperationsAndStaysWhileTheErpRuns) {
    conectar(banco.nome());
    frm->Timer1Timer();
    EXPECT_EQ(falsa.ui.passesMensagens, 1);
    EXPECT_TRUE(falsa.ui.mensagens1.empty());
    EXPECT_FALSE(saiu());

    operacao(12);
    frm->Timer1Timer();
    frm->Timer1Timer();
    ASSERT_EQ(falsa.ui.mensagens1.size(), 1u);
    EXPECT_FALSE(falsa.ui.mensagens1[0].timerLigado);
    EXPECT_TRUE(falsa.ui.timer);
    EXPECT_TRUE(falsa.ui.mensagens.empty());
    EXPECT_FALSE(saiu());
}

TEST_F(Vigia, EitherErpNameKeepsItAliveAndItLeavesWhenNoneRuns) {
    if (erpAlheio) {
        GTEST_SKIP() << "a process under the ERP's name already runs on this machine";
    }
    conectar(banco.nome());
    for (const char* nome : {"melkoraEmpresa.exe", "MELKORAEMPRESA4.EXE"}) {
        erpProcesso.reset();
        iniciarErp(nome);
        frm->Timer1Timer();
        EXPECT_FALSE(saiu()) << nome;
    }

    erpProcesso.reset();
    frm->Timer1Timer();
    EXPECT_TRUE(saiu());
    EXPECT_TRUE(falsa.ui.mensagens.empty());

    // A tick that still comes after the exit path does nothing.
    const int passes = falsa.ui.passesMensagens;
    frm->Timer1Timer();
    EXPECT_EQ(falsa.ui.passesMensagens, passes);
}

TEST_F(Vigia, DesconectarEndsItNearMissesDoNot) {
    conectar(banco.nome());
    for (const char* quaseIgual : {"Desconectar\r\n", "DESCONECTAR \r\n", "\r\nDESCONECTAR"}) {
        erp.raiz.escrever("Servidor/Conectado.txt", quaseIgual);
        frm->Timer1Timer();
        EXPECT_FALSE(saiu()) << quaseIgual;
    }
    erp.raiz.escrever("Servidor/Conectado.txt", "DESCONECTAR\r\n");
    frm->Timer1Timer();
    EXPECT_TRUE(saiu());
    EXPECT_TRUE(falsa.ui.mensagens.empty());
}

TEST_F(Vigia, AnyOtherErrorIsToldOnceAndTheWatchGoesOn) {
    conectar(banco.nome());
    frm->sessao()->departamentos = "-344,x";  // the query fails: column unknown
    bool timerNaCaixa = true;
    falsa.ui.aoMostrarMensagem = [&](const teste::MensagemMostrada&) {
        timerNaCaixa = falsa.ui.timer;
    };

    for (int tick = 0; tick < 3; ++tick) {
        frm->Timer1Timer();
    }
    ASSERT_EQ(falsa.ui.mensagens.size(), 1u);
    EXPECT_EQ(falsa.ui.mensagens[0].texto.rfind(kErroVigia, 0), 0u) << falsa.ui.mensagens[0].texto;
    EXPECT_EQ(falsa.ui.mensagens[0].titulo, "Aviso do Sistema");
    EXPECT_EQ(falsa.ui.mensagens[0].icone, platform::Icone::Aviso);
    EXPECT_FALSE(timerNaCaixa);
    EXPECT_TRUE(falsa.ui.timer);
    ASSERT_NE(frm->sessao(), nullptr);
    EXPECT_TRUE(frm->sessao()->conexao().conectado());
    EXPECT_FALSE(falsa.ui.encerrada);

    // Once the cause is gone the watch announces again.
    frm->sessao()->departamentos = "-344";
    operacao(31);
    frm->Timer1Timer();
    EXPECT_EQ(falsa.ui.mensagens1.size(), 1u);

    // The tick's exit tests still run after the error.
    if (erpAlheio) {
        GTEST_SKIP() << "a process under the ERP's name already runs on this machine";
    }
    erpProcesso.reset();
    frm->sessao()->departamentos = "-344,x";
    frm->Timer1Timer();
    EXPECT_TRUE(saiu());
    EXPECT_EQ(falsa.ui.mensagens.size(), 1u);
}

// No box of the watch outlives the ERP either: while the connection-loss box or the watch's
// error box is open, the exit conditions are looked at every 10 s and close it; the tick then
// ends the program with the code of the box's path (1 after a lost connection, 0 as the watch's
// exits).
TEST_F(Vigia, WatchBoxesCloseOnTheExitConditionsAndEndWithTheirPathsCode) {
    enum class Fim { Erp, Desconectar };
    struct Caso {
        const char* nome;
        bool perda;
        Fim fim;
        int codigo;
    };
    const Caso casos[] = {
        {"connection-loss box, the ERP ends", true, Fim::Erp, 1},
        {"connection-loss box, DESCONECTAR", true, Fim::Desconectar, 1},
        {"watch error box, the ERP ends", false, Fim::Erp, 0},
        {"watch error box, DESCONECTAR", false, Fim::Desconectar, 0},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        if (caso.fim == Fim::Erp && erpAlheio) {
            continue;  // another program's ERP stand-in keeps it alive
        }
        if (!erpProcesso) {
            iniciarErp("melkoraEmpresa4.exe");
        }
        erp.raiz.escrever("Servidor/Conectado.txt", "");
        falsa.ui = teste::UiFalsa{};
        conectar(banco.nome());
        if (caso.perda) {
            operacao(static_cast<int>(&caso - casos) + 50);
            falsa.ui.aoMostrarMensagem1 = [] {
                throw fb::Erro("Dynamic SQL Error\n-Error reading data from the connection.", {});
            };
        } else {
            frm->sessao()->departamentos = "-344,x";  // the query fails: column unknown
        }
        std::chrono::milliseconds intervalo{0};
        falsa.ui.aoMostrarMensagem = [&](const teste::MensagemMostrada&) {
            intervalo = falsa.ui.intervaloCaixas();
            // The ERP runs and nothing asks to disconnect: the box stays.
            EXPECT_FALSE(falsa.ui.passarIntervaloCaixa());
            if (caso.fim == Fim::Erp) {
                erpProcesso.reset();
            } else {
                erp.raiz.escrever("Servidor/Conectado.txt", "DESCONECTAR\r\n");
            }
            EXPECT_TRUE(falsa.ui.passarIntervaloCaixa());
        };

        try {
            frm->Timer1Timer();
            ADD_FAILURE() << "the tick went on";
        } catch (const ProgramaEncerrado& fim) {
            EXPECT_EQ(fim.codigo(), caso.codigo);
        }
        ASSERT_EQ(falsa.ui.mensagens.size(), 1u);
        EXPECT_EQ(falsa.ui.mensagens[0].texto.rfind(caso.perda ? kFim : kErroVigia, 0), 0u)
            << falsa.ui.mensagens[0].texto;
        EXPECT_EQ(intervalo, 10s);
        frm.reset();
        EXPECT_EQ(falsa.ui.intervaloCaixas(), 0ms);  // the box watch ends with the main window
    }
}

// A start-up that stopped on an error (here a bad user id, before any connection) keeps the
// program's exit conditions.
TEST_F(Vigia, FailedStartStillEndsOnDesconectarAndWithTheErp) {
    erp.configurarBanco(banco.nome());
    for (bool semErp : {false, true}) {
        SCOPED_TRACE(semErp ? "the ERP ends" : "DESCONECTAR");
        if (semErp && erpAlheio) {
            GTEST_SKIP() << "a process under the ERP's name already runs on this machine";
        }
        falsa.ui = teste::UiFalsa{};
        erp.raiz.escrever("Servidor/Conectado.txt", "");
        frm = std::make_unique<teste::JanelaTeste>(falsa.plataforma, erp.ambiente({"1x"}));
        frm->FormCreate();
        ASSERT_TRUE(frm->inicioFalhou());
        EXPECT_EQ(frm->sessao(), nullptr);
        EXPECT_TRUE(falsa.ui.timer);

        frm->Timer1Timer();
        EXPECT_FALSE(falsa.ui.encerrada);
        if (semErp) {
            erpProcesso.reset();
        } else {
            erp.raiz.escrever("Servidor/Conectado.txt", "DESCONECTAR\r\n");
        }
        frm->Timer1Timer();
        EXPECT_TRUE(falsa.ui.encerrada);
        EXPECT_EQ(falsa.ui.mensagens.size(), 1u);  // the conversion error only
    }
}

// No box of the start-up outlives the ERP: while it is open the watch's exit conditions still
// run every 10 s and close it. A failed start ends with 1 however its box closes, a signal
// included; a warning of a start-up that would have gone on ends as the watch does, with 0.
// Without a data folder (no server INI) "DESCONECTAR" cannot be read, and only the ERP counts.
TEST_F(Vigia, StartUpBoxesCloseOnTheWatchsExitConditions) {
    enum class Fim { Erp, Desconectar, Sinal };
    struct Caso {
        const char* nome;
        std::function<void()> instalar;
        std::vector<std::string> argumentos;
        Fim fim;
        int codigo;
        bool semPastaDados = false;
    };
    const auto semIniServidor = [&] {
        erp.escreverNoPrograma("melkoraempresa.ini", "[IniServidor]\r\nnomearquivo=" +
                                                         erp.pastaServidor() + "/nao.ini\r\n");
    };
    const auto semBanco = [&] { erp.configurar("", erp.pastaServidor() + "/", "NAO_EXISTE.FDB"); };
    const auto comBanco = [&] { erp.configurarBanco(banco.nome()); };
    const auto comMarcas = [&] {
        comBanco();
        banco.script(
            "update SIS_USUARIO set ST_RESTRICAO_PRO_VENDA = 'S' where ID_USUARIO = 1;\n"
            "delete from CAD_PRODUTO_USUARIO;\n"
            "insert into CAD_PRODUTO_USUARIO (ID_USUARIO, ID_PRODUTO, ST_SITUACAO) values (1, "
            "5, 'A');\n");
    };
    const Caso casos[] = {
        {"no server INI, the ERP ends", semIniServidor, {"1"}, Fim::Erp, 1, true},
        {"no server INI, a signal", semIniServidor, {"1"}, Fim::Sinal, 1},
        {"no connection, the ERP ends", semBanco, {"1"}, Fim::Erp, 1},
        {"no connection, DESCONECTAR", semBanco, {"1"}, Fim::Desconectar, 1},
        {"no connection, a signal", semBanco, {"1"}, Fim::Sinal, 1},
        {"standard error box, the ERP ends", comBanco, {"1x"}, Fim::Erp, 1},
        {"standard error box, DESCONECTAR", comBanco, {"1x"}, Fim::Desconectar, 1},
        {"standard error box, a signal", comBanco, {"1x"}, Fim::Sinal, 1},
        {"product warning, DESCONECTAR", comMarcas, {"1"}, Fim::Desconectar, 0},
        {"product warning, a signal", comMarcas, {"1"}, Fim::Sinal, 0},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        if (caso.fim == Fim::Erp && erpAlheio) {
            continue;  // another program's ERP stand-in keeps it alive
        }
        if (!erpProcesso) {
            iniciarErp("melkoraEmpresa4.exe");
        }
        erp.raiz.escrever("Servidor/Conectado.txt", "");
        caso.instalar();
        teste::PlataformaFalsa f;
        teste::InstanciaUnicaFalsa instancia;
        bool timerNaCaixa = true;
        std::chrono::milliseconds intervalo{0};
        f.ui.aoMostrarMensagem = [&](const teste::MensagemMostrada&) {
            timerNaCaixa = f.ui.timer;
            intervalo = f.ui.intervaloCaixas();
            // The ERP runs and nothing asks to disconnect: the box stays. Without a data
            // folder a "DESCONECTAR" where it would be changes nothing.
            if (caso.semPastaDados) {
                erp.raiz.escrever("Servidor/Conectado.txt", "DESCONECTAR\r\n");
            }
            EXPECT_FALSE(f.ui.passarIntervaloCaixa());
            switch (caso.fim) {
                case Fim::Erp:
                    erpProcesso.reset();
                    EXPECT_TRUE(f.ui.passarIntervaloCaixa());
                    break;
                case Fim::Desconectar:
                    erp.raiz.escrever("Servidor/Conectado.txt", "DESCONECTAR\r\n");
                    EXPECT_TRUE(f.ui.passarIntervaloCaixa());
                    break;
                case Fim::Sinal:
                    f.ui.pedido = true;
                    break;
            }
        };

        EXPECT_EQ(ExecutarPrograma(f.plataforma, instancia, erp.ambiente(caso.argumentos)),
                  caso.codigo);

        EXPECT_EQ(f.ui.mensagens.size(), 1u);
        EXPECT_EQ(intervalo, 10s);
        EXPECT_FALSE(timerNaCaixa);
        EXPECT_FALSE(f.ui.timer);
        EXPECT_FALSE(f.ui.iconeVisivel);
        EXPECT_EQ(f.ui.intervaloCaixas(), 0ms);  // the box watch ends with the program
    }
}

// A start-up that stopped before it recorded the pending operations (here in the product
// rebuild): no tick runs while its box is open, the first tick records what was already
// pending without announcing it, and later ticks announce only what is new.
TEST_F(Vigia, FirstTickAfterAStartThatStoppedEarlyRecordsWithoutAnnouncing) {
    erp.configurarBanco(banco.nome());
    banco.script(
        "update SIS_USUARIO set ST_COMERCIAL = 'S', ST_RESTRICAO_PRO_VENDA = 'S' where "
        "ID_USUARIO = 1;\n"
        "insert into CAD_PRODUTO (ID_PRODUTO, ST_VENDA) values (5, 'S');\n"
        "create exception TESTE_FALHA 'falha de teste';\n");
    banco.executar(
        "create trigger TESTE_FALHA for CAD_PRODUTO_USUARIO before insert as begin exception "
        "TESTE_FALHA; end");
    operacao(40);
    bool timerNaCaixa = true;
    falsa.ui.aoMostrarMensagem = [&](const teste::MensagemMostrada&) {
        timerNaCaixa = falsa.ui.timer;
    };
    frm = std::make_unique<teste::JanelaTeste>(falsa.plataforma, erp.ambiente({"1"}));
    frm->FormCreate();
    ASSERT_TRUE(frm->inicioFalhou());
    ASSERT_EQ(falsa.ui.mensagens.size(), 1u);
    EXPECT_NE(falsa.ui.mensagens[0].texto.find("falha de teste"), std::string::npos);
    EXPECT_FALSE(timerNaCaixa);
    EXPECT_TRUE(falsa.ui.timer);

    frm->Timer1Timer();
    EXPECT_TRUE(falsa.ui.mensagens1.empty());
    frm->Timer1Timer();
    EXPECT_TRUE(falsa.ui.mensagens1.empty());
    operacao(41);
    frm->Timer1Timer();
    EXPECT_EQ(falsa.ui.mensagens1.size(), 1u);
    frm->Timer1Timer();
    EXPECT_EQ(falsa.ui.mensagens1.size(), 1u);
    EXPECT_EQ(falsa.ui.mensagens.size(), 1u);
}

TEST_F(Vigia, EndAskedWhileTheNoticeWindowIsOpenLeavesWithCodeZero) {
    conectar(banco.nome());
    operacao(41);
    falsa.ui.aoMostrarMensagem1 = [&] { falsa.ui.pedido = true; };
    try {
        frm->Timer1Timer();
        ADD_FAILURE() << "the tick went on";
    } catch (const ProgramaEncerrado& fim) {
        EXPECT_EQ(fim.codigo(), 0);
    }
    EXPECT_EQ(falsa.ui.mensagens1.size(), 1u);
    EXPECT_TRUE(falsa.ui.mensagens.empty());
}

// The notice window is no message box, yet it must not outlive the ERP either: while it is
// open the exit conditions are looked at every 10 s and close it; the tick then ends the
// program with 0, as the watch's exits do, without turning Timer1 on again and without
// querying again (a failing query would show a box, here a broken department list).
TEST_F(Vigia, TheNoticeWindowClosesOnTheExitConditionsAndEndsWithCodeZero) {
    enum class Fim { Erp, Desconectar };
    for (Fim fim : {Fim::Erp, Fim::Desconectar}) {
        SCOPED_TRACE(fim == Fim::Erp ? "the ERP ends" : "DESCONECTAR");
        if (fim == Fim::Erp && erpAlheio) {
            continue;  // another program's ERP stand-in keeps it alive
        }
        if (!erpProcesso) {
            iniciarErp("melkoraEmpresa4.exe");
        }
        erp.raiz.escrever("Servidor/Conectado.txt", "");
        falsa.ui = teste::UiFalsa{};
        conectar(banco.nome());
        operacao(fim == Fim::Erp ? 60 : 61);
        std::chrono::milliseconds intervalo{0};
        bool fechada = false;
        falsa.ui.aoMostrarMensagem1 = [&] {
            intervalo = falsa.ui.intervaloCaixas();
            // The ERP runs and nothing asks to disconnect: the window stays.
            EXPECT_FALSE(falsa.ui.passarIntervaloCaixa());
            if (fim == Fim::Erp) {
                erpProcesso.reset();
            } else {
                erp.raiz.escrever("Servidor/Conectado.txt", "DESCONECTAR\r\n");
            }
            fechada = falsa.ui.passarIntervaloCaixa();
            frm->sessao()->departamentos = "-344,x";
        };

        try {
            frm->Timer1Timer();
            ADD_FAILURE() << "the tick went on";
        } catch (const ProgramaEncerrado& saida) {
            EXPECT_EQ(saida.codigo(), 0);
        }
        EXPECT_TRUE(fechada);
        EXPECT_EQ(intervalo, 10s);
        ASSERT_EQ(falsa.ui.mensagens1.size(), 1u);
        EXPECT_FALSE(falsa.ui.mensagens1[0].timerLigado);
        EXPECT_FALSE(falsa.ui.timer);
        EXPECT_TRUE(falsa.ui.mensagens.empty());
        frm.reset();
    }
}

// What the watch does with an error raised while its notice window is open, by its message.
TEST_F(Vigia, ConnectionLossIsToldByTheErrorsText) {
    fb::Erro inalcancavel("", {});
    try {
        fb::Conexao conexao(fb::carregarCliente());
        ProxyTcp fechado(3050);
        const auto porta = std::to_string(fechado.porta());
        fechado.cortar(ProxyTcp::Corte::Fim);
        conexao.conectar("127.0.0.1/" + porta + ":/tmp/nenhum.fdb", {"SYSDBA", "x"});
        FAIL() << "connected to a closed port";
    } catch (const fb::Erro& erro) {
        inalcancavel = erro;
    }
    struct Caso {
        std::exception_ptr erro;
        bool finaliza;
    };
    const Caso casos[] = {
        {std::make_exception_ptr(inalcancavel), true},
        {std::make_exception_ptr(
             fb::Erro("Dynamic SQL Error\n-Error reading data from the connection.\n-x", {})),
         true},
        {std::make_exception_ptr(
             fb::Erro("Attempt to execute an unprepared dynamic SQL statement.", {})),
         true},
        {std::make_exception_ptr(fb::Erro("error reading data", {})), false},
        {std::make_exception_ptr(std::runtime_error("Error writing data")), false},
    };
    for (const Caso& caso : casos) {
        falsa.ui = teste::UiFalsa{};
        conectar(banco.nome());
        operacao(static_cast<int>(&caso - casos) + 1);
        falsa.ui.aoMostrarMensagem1 = [&] { std::rethrow_exception(caso.erro); };
        std::string texto;
        try {
            std::rethrow_exception(caso.erro);
        } catch (const std::exception& erro) {
            texto = erro.what();
        }
        SCOPED_TRACE(texto);

        if (caso.finaliza) {
            EXPECT_THROW(frm->Timer1Timer(), ProgramaEncerrado);
            EXPECT_EQ(falsa.ui.mensagens,
                      (std::vector<teste::MensagemMostrada>{
                          {kFim + texto, "Aviso do Sistema", platform::Icone::Erro}}));
            EXPECT_FALSE(falsa.ui.timer);
            EXPECT_FALSE(frm->sessao()->conexao().conectado());
        } else {
            frm->Timer1Timer();
            ASSERT_EQ(falsa.ui.mensagens.size(), 1u);
            EXPECT_EQ(falsa.ui.mensagens[0].texto, kErroVigia + texto);
            EXPECT_TRUE(falsa.ui.timer);
            EXPECT_TRUE(frm->sessao()->conexao().conectado());
        }
    }
}

// The same watch through the Firebird server, reached through a relay the tests can cut.
class VigiaServidor : public Vigia {
protected:
    VigiaServidor() : Vigia(teste::BancoTeste::Modo::Servidor) {}
};

TEST_F(VigiaServidor, LostConnectionEndsTheProgramAtOnceLeavingNoSocket) {
    enum class Perda { CorteFim, CorteReset, CorteComJanelaAberta, AnexoEncerrado };
    struct Caso {
        const char* nome;
        Perda perda;
        std::vector<std::intptr_t> codigos;  // one of them is reported
    };
    const Caso casos[] = {
        {"relay ends the streams", Perda::CorteFim, {335544726, 335544727}},
        {"relay resets the streams", Perda::CorteReset, {335544726, 335544727}},
        {"link cut while the window is open", Perda::CorteComJanelaAberta, {335544726, 335544727}},
        {"attachment deleted from mon$attachments", Perda::AnexoEncerrado, {335544856}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        falsa.ui = teste::UiFalsa{};
        const int socketsAntes = ContarSockets();
        {
            ProxyTcp proxy(3050);
            conectar("127.0.0.1/" + std::to_string(proxy.porta()) + ":" + banco.arquivo().string());
            switch (caso.perda) {
                case Perda::CorteFim:
                    proxy.cortar(ProxyTcp::Corte::Fim);
                    break;
                case Perda::CorteReset:
                    proxy.cortar(ProxyTcp::Corte::Reset);
                    break;
                case Perda::CorteComJanelaAberta:
                    operacao(static_cast<int>(caso.perda) + 1);
                    falsa.ui.aoMostrarMensagem1 = [&] { proxy.cortar(ProxyTcp::Corte::Fim); };
                    break;
                case Perda::AnexoEncerrado:
                    banco.executar(
                        "delete from mon$attachments where mon$attachment_id <> "
                        "current_connection and mon$remote_protocol is not null");
                    break;
            }
            bool fechadaNaCaixa = false;
            bool timerNaCaixa = true;
            falsa.ui.aoMostrarMensagem = [&](const teste::MensagemMostrada&) {
                fechadaNaCaixa = !frm->sessao()->conexao().conectado();
                timerNaCaixa = falsa.ui.timer;
            };

            const auto inicio = std::chrono::steady_clock::now();
            EXPECT_THROW(frm->Timer1Timer(), ProgramaEncerrado);
            EXPECT_LT(std::chrono::steady_clock::now() - inicio, 2s);

            ASSERT_EQ(falsa.ui.mensagens.size(), 1u);
            const auto& mensagem = falsa.ui.mensagens[0];
            EXPECT_EQ(mensagem.texto.rfind(kFim, 0), 0u) << mensagem.texto;
            EXPECT_EQ(mensagem.titulo, "Aviso do Sistema");
            EXPECT_EQ(mensagem.icone, platform::Icone::Erro);
            EXPECT_TRUE(fechadaNaCaixa);
            EXPECT_FALSE(timerNaCaixa);
        }
        frm.reset();
        EXPECT_EQ(ContarSockets(), socketsAntes);
    }
}

// A server that stops answering (a frozen link, no reset, no end) is a lost connection too,
// found within the layer's wait limit instead of hanging the tick.
TEST_F(VigiaServidor, AServerThatStopsAnsweringEndsTheProgramWithinTheWaitLimit) {
    ProxyTcp proxy(3050);
    conectar("127.0.0.1/" + std::to_string(proxy.porta()) + ":" + banco.arquivo().string());
    proxy.congelar();

    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_THROW(frm->Timer1Timer(), ProgramaEncerrado);
    const auto demora = std::chrono::steady_clock::now() - inicio;
    EXPECT_LT(demora, fb::kLimiteEspera + 5s);
    ASSERT_EQ(falsa.ui.mensagens.size(), 1u);
    EXPECT_EQ(falsa.ui.mensagens[0].texto.rfind(kFim, 0), 0u) << falsa.ui.mensagens[0].texto;
    frm.reset();
}

}  // namespace
}  // namespace melkora::app
