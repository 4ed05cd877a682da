#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "db/LeituraCampos.h"
#include "support/BancoTeste.h"
#include "support/InstalacaoErp.h"
#include "support/JanelaTeste.h"
#include "support/PastaTemporaria.h"
#include "support/PlataformaFalsa.h"

namespace melkora::app {
namespace {

const std::string kTextoPendencias = "Existem novas operações comerciais pendentes em seu Depto.";
const std::string kTextoAjuda =
    "Para mais informações use a opção Consultar PENDÊNCIAS do meu Depto, do menu rápido do "
    "sistema.";
const std::string kJanela = "Olá, ana.\r\r" + kTextoPendencias + "\r" + kTextoAjuda;

std::multiset<std::string> Ids(const std::string& lista) {
    std::multiset<std::string> ids;
    std::istringstream entrada(lista);
    for (std::string id; std::getline(entrada, id, ';');) {
        if (!id.empty()) {
            ids.insert(id);
        }
    }
    return ids;
}

// The user works in the commercial (-344) and RH (-350) departments; situation 3 belongs to a
// department of someone else.
class PendenciasDepto : public ::testing::Test {
protected:
    void SetUp() override {
        banco.script(
            "insert into SIS_USUARIO (ID_USUARIO, NM_ACESSO, ST_AVISAR_PEND_DEPTO) values (1, "
            "'ana', 'S');\n"
            "insert into FIX_SITUACAO_ORCAMENTO values (1, -344);\n"
            "insert into FIX_SITUACAO_ORCAMENTO values (2, -350);\n"
            "insert into FIX_SITUACAO_ORCAMENTO values (3, -349);\n");
        frm = std::make_unique<teste::JanelaTeste>(falsa.plataforma, erp.ambiente({"1"}));
        frm->conectar(banco.nome(), 1);
        frm->sessao()->departamentos = "-344,-350";
        frm->aviso().definirNumero(3);
        falsa.ui.ligarTimer(true);
    }

    void operacao(int id, int situacao) const {
        banco.executar(
            "insert into MOV_NF_COMERCIO (ID_NF_COMERCIO, ID_SITUACAO_ORCAMENTO) values (" +
            std::to_string(id) + ", " + std::to_string(situacao) + ")");
    }

    // One watch tick's department part; returns the number of windows it showed.
    std::size_t monitorar() {
        const std::size_t antes = falsa.ui.mensagens1.size();
        frm->MonitorarPendenciasDepto();
        return falsa.ui.mensagens1.size() - antes;
    }

    teste::BancoTeste banco;
    teste::InstalacaoErp erp;
    teste::PlataformaFalsa falsa;
    std::unique_ptr<teste::JanelaTeste> frm;
};

TEST_F(PendenciasDepto, StartUpRecordsThePendingSetAndAddsTheThreeItemEntry) {
    operacao(5, 1);
    operacao(7, 2);
    operacao(9, 3);
    frm->aviso().definirItens({"cabeçalho"});

    frm->VerificarPendenciasDepto(true);

    EXPECT_EQ(Ids(frm->pendencias().operacoes), (std::multiset<std::string>{"5", "7"}));
    EXPECT_EQ(frm->pendencias().operacoes.find(';'), 1u);  // no leading separator
    EXPECT_EQ(frm->aviso().itens(),
              (std::vector<std::string>{"cabeçalho", "", "3)" + kTextoPendencias, kTextoAjuda}));
    EXPECT_EQ(frm->aviso().numero(), 4);
    EXPECT_TRUE(falsa.ui.mensagens1.empty());
    EXPECT_EQ(monitorar(), 0u);
}

TEST_F(PendenciasDepto, OneNewOperationShowsTheWindowOnceWithTheTimerHeldOff) {
    frm->VerificarPendenciasDepto(true);
    EXPECT_EQ(frm->pendencias().operacoes, "");
    EXPECT_TRUE(frm->aviso().itens().empty());
    EXPECT_EQ(frm->aviso().numero(), 3);
    EXPECT_EQ(monitorar(), 0u);

    operacao(12, 1);
    ASSERT_EQ(monitorar(), 1u);
    EXPECT_EQ(falsa.ui.mensagens1[0].texto, kJanela);
    EXPECT_FALSE(falsa.ui.mensagens1[0].timerLigado);
    EXPECT_TRUE(falsa.ui.timer);
    EXPECT_EQ(frm->pendencias().novas, 1);
    EXPECT_EQ(frm->pendencias().mensagem1, "Olá, ana.\r");
    EXPECT_EQ(frm->pendencias().mensagem2, kTextoPendencias);
    EXPECT_EQ(frm->pendencias().operacoes, "12");  // rebuilt after the window

    EXPECT_EQ(monitorar(), 0u);
    EXPECT_EQ(frm->pendencias().novas, 0);
    EXPECT_TRUE(frm->aviso().itens().empty());
}

TEST_F(PendenciasDepto, IdsAreComparedWhole) {
    struct Caso {
        std::vector<int> registradas;
        int nova;
    };
    const Caso casos[] = {{{123}, 12}, {{12}, 123}, {{1, 23}, 123}, {{1230, 4}, 23}};
    for (const Caso& caso : casos) {
        banco.executar("delete from MOV_NF_COMERCIO");
        for (int id : caso.registradas) {
            operacao(id, 1);
        }
        frm->VerificarPendenciasDepto(false);
        ASSERT_EQ(monitorar(), 0u);

        operacao(caso.nova, 2);
        EXPECT_EQ(monitorar(), 1u) << caso.nova << " after " << frm->pendencias().operacoes;
        EXPECT_EQ(frm->pendencias().novas, 1);
        EXPECT_EQ(Ids(frm->pendencias().operacoes).count(std::to_string(caso.nova)), 1u);
    }
}

TEST_F(PendenciasDepto, AnIdTwiceInOneResultCountsOnce) {
    // The ERP's situation table allows a situation twice; the join then repeats the operation.
    banco.script(
        "drop table FIX_SITUACAO_ORCAMENTO;\n"
        "create table FIX_SITUACAO_ORCAMENTO (ID_SITUACAO_ORCAMENTO integer, ID_DEPTO_EMPRESA "
        "integer);\n"
        "insert into FIX_SITUACAO_ORCAMENTO values (1, -344);\n"
        "insert into FIX_SITUACAO_ORCAMENTO values (1, -350);\n");
    frm->VerificarPendenciasDepto(true);

    operacao(40, 1);
    EXPECT_EQ(monitorar(), 1u);
    EXPECT_EQ(frm->pendencias().novas, 1);
    EXPECT_EQ(Ids(frm->pendencias().operacoes), (std::multiset<std::string>{"40", "40"}));
    EXPECT_EQ(monitorar(), 0u);
}

TEST_F(PendenciasDepto, WarnFlagTurnedOnWhileRunningAnnouncesEverythingOnce) {
    banco.executar("update SIS_USUARIO set ST_AVISAR_PEND_DEPTO = 's'");
    operacao(5, 1);
    operacao(7, 2);
    frm->VerificarPendenciasDepto(true);
    EXPECT_EQ(frm->pendencias().operacoes, "");
    EXPECT_TRUE(frm->aviso().itens().empty());
    EXPECT_EQ(monitorar(), 0u);

    banco.executar("update SIS_USUARIO set ST_AVISAR_PEND_DEPTO = 'S'");
    EXPECT_EQ(monitorar(), 1u);
    EXPECT_EQ(frm->pendencias().novas, 2);
    EXPECT_EQ(monitorar(), 0u);
}

TEST_F(PendenciasDepto, NoDepartmentsRunsNoQuery) {
    frm->sessao()->departamentos.clear();
    operacao(5, 1);
    // Were the department query run, it would fail on the missing table.
    banco.executar("drop table MOV_NF_COMERCIO");

    frm->VerificarPendenciasDepto(true);
    EXPECT_EQ(monitorar(), 0u);
    EXPECT_EQ(frm->sessao()->sql, "");
    EXPECT_EQ(frm->pendencias().operacoes, "");
    EXPECT_TRUE(frm->aviso().itens().empty());
}

TEST_F(PendenciasDepto, LeavingWhileTheWindowIsOpenStopsTheTick) {
    frm->VerificarPendenciasDepto(true);
    operacao(5, 1);
    falsa.ui.aoMostrarMensagem1 = [this] { frm->Sair1Click(); };

    EXPECT_EQ(monitorar(), 1u);
    EXPECT_TRUE(falsa.ui.encerrada);
    EXPECT_FALSE(falsa.ui.timer);
    EXPECT_EQ(frm->sessao(), nullptr);
}

// The department query and the lookup of the warning flag are prepared once per connection and
// kept between ticks, with no cursor (and so no transaction) left open; a new connection
// prepares them anew.
TEST_F(PendenciasDepto, TheQueriesArePreparedOncePerConnectionAndLeftClosed) {
    // Ids and states of the watch's statements on the window's own attachment.
    auto preparadas = [this] {
        EXPECT_FALSE(frm->sessao()->transacao().ativa());
        std::vector<std::pair<std::int64_t, int>> resultado;
        fb::Consulta consulta(frm->sessao()->conexao());
        consulta.sql(
            "select s.mon$statement_id, s.mon$state from mon$statements s where "
            "s.mon$attachment_id = current_connection and (s.mon$sql_text starting with "
            "' select mc.id_nf_comercio' or s.mon$sql_text starting with "
            "' select ST_AVISAR_PEND_DEPTO from SIS_USUARIO where ID_USUARIO = 1') "
            "order by s.mon$statement_id");
        for (consulta.abrir(); !consulta.fimDados(); consulta.proximo()) {
            resultado.emplace_back(std::stoll(consulta.texto("mon$statement_id")),
                                   std::stoi(consulta.texto("mon$state")));
        }
        return resultado;
    };
    operacao(5, 1);
    frm->VerificarPendenciasDepto(true);
    const auto primeira = preparadas();
    ASSERT_EQ(primeira.size(), 2u);
    for (const auto& [id, estado] : primeira) {
        EXPECT_EQ(estado, 0);  // idle: no cursor open
    }
    for (int tique = 0; tique < 3; ++tique) {
        if (tique == 1) {
            operacao(6 + tique, 2);  // a window, then the rebuild on the same statements
        }
        EXPECT_EQ(monitorar(), tique == 1 ? 1u : 0u);
        EXPECT_EQ(preparadas(), primeira);
    }
    EXPECT_EQ(Ids(frm->pendencias().operacoes), (std::multiset<std::string>{"5", "7"}));

    frm->desconectar();
    frm->conectar(banco.nome(), 1);
    frm->sessao()->departamentos = "-344,-350";
    EXPECT_EQ(monitorar(), 0u);
    EXPECT_EQ(preparadas().size(), 2u);
    // Another department list is another statement, still one.
    frm->sessao()->departamentos = "-350";
    frm->VerificarPendenciasDepto(false);
    EXPECT_EQ(Ids(frm->pendencias().operacoes), (std::multiset<std::string>{"7"}));
    EXPECT_EQ(preparadas().size(), 2u);
}

// The flag's lookup and the department query of one check share one transaction: the server
// starts and commits one per tick of every desktop, not two. Nothing else runs on this database
// meanwhile, so the ids the tick took lie between two readings of the window's own attachment.
TEST_F(PendenciasDepto, EachCheckRunsInOneTransaction) {
    auto transacaoAtual = [this] {
        fb::Consulta consulta(frm->sessao()->conexao());
        consulta.sql("select current_transaction from rdb$database");
        consulta.abrir();
        return consulta.inteiro("current_transaction");
    };
    struct Caso {
        const char* nome;
        std::string flag;
        std::function<void()> verificar;
    };
    const std::vector<Caso> casos = {
        {"the start-up's check", "S", [this] { frm->VerificarPendenciasDepto(true); }},
        {"a tick with nothing new", "S", [this] { EXPECT_EQ(monitorar(), 0u); }},
        {"a tick of a user not to be warned", "N", [this] { EXPECT_EQ(monitorar(), 0u); }},
    };
    operacao(5, 1);
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        banco.executar("update SIS_USUARIO set ST_AVISAR_PEND_DEPTO = '" + caso.flag + "'");
        caso.verificar();  // prepares the statements, so that only the run is counted below
        const std::int64_t antes = transacaoAtual();
        caso.verificar();
        EXPECT_EQ(transacaoAtual() - antes, 2);
        EXPECT_FALSE(frm->sessao()->transacao().ativa());
    }
}

// The flag's statement is the lookup's own: a user without a row, or a flag that is not "S",
// stops the watch before the department query, tick after tick on the same statement.
TEST_F(PendenciasDepto, TheFlagIsReadAnewEachTick) {
    struct Caso {
        std::string alteracao;
        int operacaoNova;  // pending in the user's department before the tick; 0 for none
        std::size_t janelas;
        std::string flag;
    };
    const std::vector<Caso> casos = {
        {"update SIS_USUARIO set ST_AVISAR_PEND_DEPTO = null", 5, 0, ""},
        {"update SIS_USUARIO set ST_AVISAR_PEND_DEPTO = 'S'", 0, 1, "S"},
        {"delete from SIS_USUARIO", 6, 0, ""},
        {"insert into SIS_USUARIO (ID_USUARIO, ST_AVISAR_PEND_DEPTO) values (1, 'S')", 0, 1, "S"},
        {"update SIS_USUARIO set ST_AVISAR_PEND_DEPTO = 'N'", 7, 0, "N"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.alteracao);
        banco.executar(caso.alteracao);
        if (caso.operacaoNova != 0) {
            operacao(caso.operacaoNova, 1);
        }
        EXPECT_EQ(monitorar(), caso.janelas);
        EXPECT_EQ(db::LerCampoUsuario(*frm->sessao(), "ST_AVISAR_PEND_DEPTO", 1), caso.flag);
    }
    EXPECT_EQ(Ids(frm->pendencias().operacoes), (std::multiset<std::string>{"5", "6"}));
}

TEST(PendenciasDeptoInicio, StartUpListsTheDepartmentsAndAddsTheEntryAmongTheChecks) {
    teste::BancoTeste banco;
    banco.script(
        "insert into SIS_USUARIO (ID_USUARIO, NM_ACESSO, ST_COMERCIAL, ST_RH, "
        "ST_AVISAR_PEND_DEPTO) values (1, 'ana', 'S', 'S', 'S');\n"
        "insert into FIX_SITUACAO_ORCAMENTO values (1, -344);\n"
        "insert into MOV_NF_COMERCIO (ID_NF_COMERCIO, ID_SITUACAO_ORCAMENTO) values (5, 1);\n");
    teste::InstalacaoErp erp;
    erp.configurarBanco(banco.nome());
    teste::PlataformaFalsa falsa;
    teste::JanelaTeste frm(falsa.plataforma, erp.ambiente({"1"}));
    frm.FormCreate();

    EXPECT_EQ(frm.sessao()->departamentos, "-344,-350");
    EXPECT_EQ(frm.pendencias().operacoes, "5");
    EXPECT_TRUE(falsa.ui.timer);
    const std::string conteudo = teste::LerTudo(erp.pastaPrograma() + "/melkoraAssistenteMSG.txt");
    const std::string entrada = ")" + kTextoPendencias + "\r\n" + kTextoAjuda + "\r\n";
    const auto posicao = conteudo.find(entrada);
    ASSERT_NE(posicao, std::string::npos) << conteudo;
    // An empty item, then the numbered line whose number follows the entries before it.
    const std::string antes = conteudo.substr(0, posicao);
    const auto inicioItem = antes.rfind("\r\n\r\n");
    ASSERT_NE(inicioItem, std::string::npos);
    const std::string numero = antes.substr(inicioItem + 4);
    const auto numeradas =
        static_cast<std::size_t>(std::count(antes.begin(), antes.end(), ')'));  // earlier entries
    EXPECT_EQ(numero, std::to_string(numeradas + 1)) << conteudo;
}

}  // namespace
}  // namespace melkora::app
