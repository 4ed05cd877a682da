/*
 * Runs the complete start-up against databases with and without pending work and compares the
 * notice file it writes. A test first loads its rows, then calls Preparar, which adds the user,
 * the mail folder, the ERP configuration and the clock, and then Iniciar, which runs FormCreate
 * and returns the notice's text. That order is needed, since Preparar updates a parameter row that
 * must already exist and e-mail ages are counted from the clock it sets. The cases are a full
 * report, a slow version site, a failing check and nothing to report.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/BancoTeste.h"
#include "support/GuardaConectado.h"
#include "support/InstalacaoErp.h"
#include "support/JanelaTeste.h"
#include "support/PastaTemporaria.h"
#include "support/PlataformaFalsa.h"
#include "update/PedidoVersao.h"

// The whole start-up with the pending-work checks. The version check (the installation's
// loopback site publishes every version) and the department check (the user's flag is "N")
// find nothing on these installations.
namespace melkora::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One finding for every check: rows dated from the database's today, files from the clock's.
const char* const kPendencias =
    "insert into TAB_PARAMETRO (ID_PARAMETRO, ST_AVISAR_FINANCEIRO_ASSIST, "
    "QT_DIAS_REGISTRAR_COB) values (1, 'S', '3');\n"
    "insert into TMP_NAT_OPERACAO_USUARIO (ID_NAT_OPERACAO, ID_USUARIO) values (5102, 1);\n"
    "insert into MOV_NF_COMERCIO (ID_NF_COMERCIO, ID_NAT_OPERACAO, ID_ST_NF, ID_DOC_DUPLICA2, "
    "DT_EMISSAO) values (1, 5102, 1, 5, current_date - 10);\n"
    "insert into MOV_NF_COMERCIO (ID_NF_COMERCIO, ID_NAT_OPERACAO, ID_ST_NF, ID_DOC_DUPLICA2, "
    "DT_EMISSAO) values (2, 5102, 3, 0, current_date - 1);\n"
    "insert into MOV_FINANCEIRO (ID_MOV_FINANCEIRO, ID_TP_MOV_FINANC, ID_TP_PAGTO, DT_EMISSAO, "
    "DT_VENCTO, VL_BAIXA) values (1, 2, -2, current_date - 10, current_date + 20, 350);\n"
    "insert into MOV_FINANCEIRO (ID_MOV_FINANCEIRO, ID_TP_MOV_FINANC, ID_TP_PAGTO, DT_EMISSAO, "
    "DT_VENCTO, VL_BAIXA) values (2, 1, 1, current_date - 20, current_date, 1234.4950);\n"
    "insert into MOV_FINANCEIRO (ID_MOV_FINANCEIRO, ID_TP_MOV_FINANC, ID_TP_PAGTO, DT_EMISSAO, "
    "DT_VENCTO, VL_BAIXA) values (3, 1, 1, current_date - 20, current_date, null);\n"
    "insert into MOV_NFE (ID_NF_COMERCIO, CD_CHAVE_ACESSO_NFE, CD_ST_NFE, "
    "QT_MEDIA_RESPOSTA_NFE, ID_AMBIENTE_NFE) values (1, 'K1', 204, 0, 1);\n"
    "insert into MOV_NFE (ID_NF_COMERCIO, CD_CHAVE_ACESSO_NFE, CD_ST_NFE, "
    "QT_MEDIA_RESPOSTA_NFE, NO_PROTOCOLO_NFE, ID_AMBIENTE_NFE) values (99, 'K2', 100, 1, 'p', "
    "-262);\n"
    "insert into MOV_NFE_INUTIL (ID_NFE_INUTIL, CD_RESPOSTA) values (1, null);\n";

class InicioVerificacoes : public ::testing::Test {
protected:
    void Preparar(const teste::BancoTeste& banco) {
        banco.script(
            "insert into SIS_USUARIO (ID_USUARIO, NM_ACESSO, ST_FINANCEIRO, ST_FATURAMENTO, "
            "ST_COMERCIAL, ST_AVISAR_PEND_DEPTO) values (1, 'ana.souza', 'S', 'S', 'S', 'N');\n");
        // An update that matches no row changes nothing and raises no error, so the caller must
        // insert the TAB_PARAMETRO row first; otherwise the mail folder would stay unset.
        banco.executar("update TAB_PARAMETRO set NM_PASTA_EMAIL = '" + emails.caminho() + "'");
        erp.configurarBanco(banco.nome());
        erp.escreverNoPrograma("melkoraMonitorDanfe.exe", "");
        // The rows are dated by the database's current_date, so the fake clock is set to the real
        // day and time to agree with them.
        falsa.relogio.data = platform::RelogioSistema().hoje();
        falsa.relogio.instante = std::chrono::system_clock::now();
        // Present in every test but too recent to be reported: next to a.cfe and b.CFE the entry
        // still counts 2, and on its own it gives no entry.
        EscreverEmail("novo.cfe", 10min);
    }

    // The age is subtracted from the fake clock's instant, so Preparar must have set it before.
    // from_sys converts the system time to the file clock, whose epoch may differ.
    void EscreverEmail(const std::string& nome, std::chrono::minutes idade) {
        fs::last_write_time(emails.escrever("Caixa de Saída/" + nome, "x"),
                            fs::file_time_type::clock::from_sys(falsa.relogio.instante - idade));
    }

    std::string Iniciar(const teste::BancoTeste& banco) {
        auto ambiente = erp.ambiente({"1"});
        ambiente.configuracoes.usuarioBanco = banco.parametros().usuario;
        ambiente.configuracoes.senhaBanco = banco.parametros().senha;
        teste::JanelaTeste frm(falsa.plataforma, ambiente);
        frm.FormCreate();
        // Copied here because the form is destroyed on return.
        numeroFinal = frm.aviso().numero();
        return teste::LerTudo(arquivoMensagens());
    }

    std::string arquivoMensagens() const {
        return erp.pastaPrograma() + "/melkoraAssistenteMSG.txt";
    }

    teste::InstalacaoErp erp;
    teste::PastaTemporaria emails;
    teste::PlataformaFalsa falsa;
    std::int32_t numeroFinal = 0;
};

TEST_F(InicioVerificacoes, EveryCheckReportsInStartUpOrder) {
    teste::BancoTeste banco;
    banco.script(kPendencias);
    Preparar(banco);
    EscreverEmail("a.cfe", 2h);
    // Just over an hour old and with the extension in capitals, yet counted: the extension is
    // matched without regard to case.
    EscreverEmail("b.CFE", 61min);

    const std::string conteudo = Iniciar(banco);

    // The whole text is compared, line ends included: entries 5 and 6 end in a lone \r, the others
    // in \r\n. For entry 9, rows 2 and 3 of MOV_FINANCEIRO fall due today: the null one is counted
    // but adds nothing, and 1234.4950 is shown rounded as 1.234,50. Row 1, due in 20 days, is left
    // out.
    EXPECT_EQ(conteudo,
              checks::ConteudoArquivoMensagens(checks::CabecalhoMensagens("ana.souza")) +
                  "1)AVISO DE SEGURANÇA: O aplicativo melkoraConectado não está ativo no servidor "
                  "e isso pode comprometer a segurança contra Ransomware. Informe imediatamente "
                  "ao suporte da melkora.\r\n"
                  "2)Existem 1 documentos pendentes em Operações Comerciais.\r\n"
                  "3)Existem 1 documentos aguardando a impressão do documento gerado para "
                  "NFS-e.\r\n"
                  "4)Existem 1 boletos de contas a receber pedentes de impressão.\r\n"
                  "5)Existem 1 NF-e emitidas e não autorizadas pela Receita Estadual.\r"
                  "6)Existem 1 inutilizações de numeração de NF-e sem resposta da Receita "
                  "Estadual.\r"
                  "7)Existem 1 NF-e que foram excluídas e precisam ser recuperadas.\r\n"
                  "8)Existem 2 e-mails pendentes de envio, que estão parados na caixa de saída do "
                  "Monitor de E-mail.\r\n"
                  "9)Existem 2 contas a pagar hoje, com o valor total de R$ 1.234,50.\r\n");
    EXPECT_EQ(numeroFinal, 10);
    EXPECT_TRUE(falsa.ui.mensagens.empty());
    EXPECT_EQ(falsa.shell.abertos, std::vector<std::string>{arquivoMensagens()});
    EXPECT_TRUE(falsa.ui.timer);
}

// A site that answers the version's file only after the request's time counts as a failed
// fetch: the version entry comes first, as for any failed fetch, and the start-up does not wait
// for the site beyond that time.
TEST_F(InicioVerificacoes, ASiteThatMissesTheVersionRequestsTimeGivesTheVersionEntryFirst) {
    teste::BancoTeste banco;
    banco.script(kPendencias);
    Preparar(banco);
    EscreverEmail("a.cfe", 2h);
    EscreverEmail("b.CFE", 61min);
    // Replaces the site's default answer: 404 for other paths and, for the .ERP file, a 200 whose
    // body comes in pieces, so it is the time limit and not the status that fails the fetch.
    erp.site.responderPadrao([](const teste::RequisicaoRecebida& requisicao) {
        if (!requisicao.alvo.ends_with(".ERP")) {
            return teste::RespostaTeste::comStatus(404);
        }
        // Still sending well after the request's time.
        teste::RespostaTeste tarde = teste::RespostaTeste::comStatus(200, std::string(40, 'v'));
        tarde.modo = teste::RespostaTeste::Modo::AosPoucos;
        tarde.intervalo = 250ms;
        return tarde;
    });

    const auto inicio = std::chrono::steady_clock::now();
    const std::string conteudo = Iniciar(banco);
    // Measured on the real clock, not the fake one; the 4 s on top of the limit leave room for the
    // rest of the start-up.
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, update::kLimitePedidoVersao + 4s);

    const std::string cabecalho =
        checks::ConteudoArquivoMensagens(checks::CabecalhoMensagens("ana.souza"));
    ASSERT_TRUE(conteudo.starts_with(cabecalho)) << conteudo;
    EXPECT_TRUE(conteudo.substr(cabecalho.size())
                    .starts_with("1)ATUALIZAÇÃO: Já está disponível uma nova versão do sistema "
                                 "melkora Zazivid. Faça a atualização assim que possível.\r\n"
                                 "2)AVISO DE SEGURANÇA: "))
        << conteudo;
    // The version entry moves the rest down by one: the accounts entry goes from 9 to 10 and the
    // final counter from 10 to 11.
    EXPECT_NE(conteudo.find("\r\n10)Existem 2 contas a pagar hoje"), std::string::npos) << conteudo;
    EXPECT_EQ(numeroFinal, 11);
    EXPECT_TRUE(falsa.ui.mensagens.empty());
}

TEST_F(InicioVerificacoes, ACheckFailingStopsTheStartUpWithTheStandardError) {
    teste::BancoTeste banco;
    banco.script(kPendencias);
    // This breaks the check that gives entry 6 in the full run, so earlier checks have already
    // found work when the start-up fails.
    banco.executar("drop table MOV_NFE_INUTIL");
    Preparar(banco);
    erp.escreverNoPrograma("melkoraAssistenteMSG.txt", "antigo");

    Iniciar(banco);

    ASSERT_EQ(falsa.ui.mensagens.size(), 1u);
    EXPECT_EQ(falsa.ui.mensagens[0].titulo, "melkora Assistente");
    EXPECT_EQ(falsa.ui.mensagens[0].icone, platform::Icone::Erro);
    EXPECT_NE(falsa.ui.mensagens[0].texto.find("MOV_NFE_INUTIL"), std::string::npos)
        << falsa.ui.mensagens[0].texto;
    // The old notice is deleted before the failure and the new one is written only after the
    // checks, so an error between the two leaves no file.
    EXPECT_FALSE(fs::exists(arquivoMensagens()));
    EXPECT_TRUE(falsa.shell.abertos.empty());
    EXPECT_EQ(falsa.ui.dicaBandeja, "melkora Assistente: a inicialização falhou");
}

TEST_F(InicioVerificacoes, GuardAttachedAndNothingPendingLeavesTheHeaderUnopened) {
    teste::BancoTeste banco(teste::BancoTeste::Modo::Servidor);
    // A skip raised inside a constructor ends only that constructor, so the test body has to
    // return by itself.
    if (IsSkipped()) {
        return;
    }
    teste::GuardaConectado guarda(banco.nome(), banco.parametros().senha);
    // The same parameters as in kPendencias, without the pending work; the row also gives Preparar
    // something to update.
    banco.executar(
        "insert into TAB_PARAMETRO (ID_PARAMETRO, ST_AVISAR_FINANCEIRO_ASSIST, "
        "QT_DIAS_REGISTRAR_COB) values (1, 'S', '3')");
    Preparar(banco);

    EXPECT_EQ(Iniciar(banco),
              checks::ConteudoArquivoMensagens(checks::CabecalhoMensagens("ana.souza")));
    EXPECT_EQ(numeroFinal, 1);
    EXPECT_TRUE(falsa.ui.mensagens.empty());
    EXPECT_TRUE(falsa.shell.abertos.empty());
    EXPECT_TRUE(falsa.ui.timer);
}

}  // namespace
}  // namespace melkora::app
