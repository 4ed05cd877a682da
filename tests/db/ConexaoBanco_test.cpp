/*
 * Runs a window's conectar and desconectar against real databases, a silent server and a proxy
 * that freezes, then checks what is left behind. Each test builds the installation and the fake
 * platform first, because the window is constructed from both. A good connection leaves the
 * message list empty and a session in place; a failed one records a single message and throws
 * ProgramaEncerrado. Tests that need a server return early once its BancoTeste has marked them as
 * skipped.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "db/LeiturasErp.h"
#include "platform/Encerramento.h"
#include "support/BancoTeste.h"
#include "support/InstalacaoErp.h"
#include "support/JanelaTeste.h"
#include "support/PlataformaFalsa.h"
#include "support/ProxyTcp.h"
#include "support/ServidorMudo.h"

namespace melkora::app {
namespace {

// Ends in a bare carriage return, so the error's class name follows directly after it in the
// message text.
const std::string kPrefixo = "O Sistema não conseguiu conectar com a base de dados.\r";

TEST(ConectarBancoDados, LocalFormWithBlanksAndLineBreaksAround) {
    teste::BancoTeste banco;
    banco.executar("insert into SIS_USUARIO (ID_USUARIO, NM_ACESSO) values (5, 'zé')");
    teste::InstalacaoErp erp;
    teste::PlataformaFalsa falsa;
    teste::JanelaTeste frm(falsa.plataforma, erp.ambiente());

    frm.conectar(" \t\r\n" + banco.nome() + " \r\n");

    EXPECT_TRUE(falsa.ui.mensagens.empty());
    ASSERT_TRUE(frm.sessao());
    // Compares addresses: the session must use the connection's own default transaction, not a
    // second one.
    EXPECT_EQ(&frm.sessao()->transacao(), &frm.sessao()->conexao().transacaoPadrao());
    EXPECT_EQ(db::ObterNomeAcesso(5, frm.sessao()->conexao()), "zé");
    frm.desconectar();
    EXPECT_EQ(frm.sessao(), nullptr);  // its transaction with it
}

TEST(ConectarBancoDados, ServerFormWithTheConfiguredCredentials) {
    teste::BancoTeste banco(teste::BancoTeste::Modo::Servidor);
    // A skip raised inside the BancoTeste constructor only leaves that constructor, so the test
    // has to return by itself.
    if (IsSkipped()) {
        return;
    }
    teste::InstalacaoErp erp;
    teste::PlataformaFalsa falsa;
    auto ambiente = erp.ambiente();
    ambiente.configuracoes.usuarioBanco = banco.parametros().usuario;
    ambiente.configuracoes.senhaBanco = banco.parametros().senha;
    teste::JanelaTeste frm(falsa.plataforma, ambiente);

    frm.conectar(banco.nome());

    EXPECT_TRUE(falsa.ui.mensagens.empty());
    fb::Consulta consulta(frm.sessao()->conexao());
    consulta.sql(
        "select mon$remote_protocol as protocolo from mon$attachments where mon$attachment_id = "
        "current_connection");
    consulta.abrir();
    // Four characters cover both TCPv4 and TCPv6; an embedded attachment would have no protocol
    // here.
    EXPECT_EQ(consulta.texto("protocolo").substr(0, 4), "TCPv");
}

TEST(ConectarBancoDados, FailuresShowTheMessageAndEndTheProgram) {
    teste::BancoTeste servidor(teste::BancoTeste::Modo::Servidor);
    if (IsSkipped()) {
        return;
    }
    struct Caso {
        std::string nome;
        std::string stringConexao;
        std::string senha;
        std::string trechoEsperado;
    };
    // The last column is text the message must contain; an empty senha also switches off the
    // password check at the end of the loop.
    const std::vector<Caso> casos = {
        {"empty name", "   ", "", "EIBInterBaseError: "},
        {"missing file", "/tmp/melkora-nao-existe/X.FDB", "", "/tmp/melkora-nao-existe/X.FDB"},
        {"wrong password", servidor.nome(), "senha-errada", "password"},
        {"server down", "127.0.0.1/3059:/tmp/X.FDB", "", "EIBInterBaseError: "},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        teste::InstalacaoErp erp;
        teste::PlataformaFalsa falsa;
        auto ambiente = erp.ambiente();
        ambiente.configuracoes.senhaBanco = caso.senha;
        teste::JanelaTeste frm(falsa.plataforma, ambiente);

        EXPECT_THROW(frm.conectar(caso.stringConexao), ProgramaEncerrado);

        // ASSERT leaves the test here, so the index below is not used on an empty list.
        ASSERT_EQ(falsa.ui.mensagens.size(), 1u);
        const auto& mensagem = falsa.ui.mensagens[0];
        EXPECT_EQ(mensagem.titulo, "Aviso do Sistema");
        EXPECT_EQ(mensagem.icone, platform::Icone::Erro);
        // rfind with position 0 matches only at the start, so this is a "starts with" check.
        EXPECT_EQ(mensagem.texto.rfind(kPrefixo, 0), 0u) << mensagem.texto;
        EXPECT_NE(mensagem.texto.find(caso.trechoEsperado), std::string::npos) << mensagem.texto;
        // The password must not show up in the message. An empty one is left out because find("")
        // returns 0, which would fail the check.
        if (!caso.senha.empty()) {
            EXPECT_EQ(mensagem.texto.find(caso.senha), std::string::npos);
        }
    }
}

// Connects as the start-up does, expecting the failure message within the limit.
void FalhaDentroDoLimite(const std::string& stringConexao,
                         const fb::ParametrosConexao& parametros) {
    teste::InstalacaoErp erp;
    teste::PlataformaFalsa falsa;
    auto ambiente = erp.ambiente();
    ambiente.configuracoes.usuarioBanco = parametros.usuario;
    ambiente.configuracoes.senhaBanco = parametros.senha;
    teste::JanelaTeste frm(falsa.plataforma, ambiente);

    // A steady clock keeps the measure right if the system time is changed; the five extra seconds
    // allow for work around the wait itself.
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_THROW(frm.conectar(stringConexao), ProgramaEncerrado);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio,
              fb::kLimiteEspera + std::chrono::seconds(5));

    ASSERT_EQ(falsa.ui.mensagens.size(), 1u);
    const auto& mensagem = falsa.ui.mensagens[0];
    EXPECT_EQ(mensagem.titulo, "Aviso do Sistema");
    EXPECT_EQ(mensagem.icone, platform::Icone::Erro);
    EXPECT_EQ(mensagem.texto.rfind(kPrefixo + "EIBInterBaseError: ", 0), 0u) << mensagem.texto;
}

// A server that takes the connection and never answers, or hangs after its first answer: the
// start-up does not wait for it longer than the limit, and says so with the usual message.
TEST(ConectarBancoDados, ServerThatDoesNotAnswerFailsWithinTheLimit) {
    {
        // The inner block ends this trace and the silent server before the second part, and this
        // part runs even where no Firebird server exists.
        SCOPED_TRACE("silent server");
        teste::ServidorMudo mudo;
        FalhaDentroDoLimite("127.0.0.1/" + std::to_string(mudo.porta()) + ":/tmp/X.FDB",
                            {"sysdba", "x"});
    }
    teste::BancoTeste banco(teste::BancoTeste::Modo::Servidor);
    if (IsSkipped()) {
        return;
    }
    SCOPED_TRACE("server that hangs after its first answer");
    teste::ProxyTcp proxy(3050);
    proxy.congelarAposResposta();
    FalhaDentroDoLimite(
        "127.0.0.1/" + std::to_string(proxy.porta()) + ":" + banco.arquivo().string(),
        banco.parametros());
}

TEST(DesconectarBancoDados, NothingToReleaseIsFine) {
    teste::InstalacaoErp erp;
    teste::PlataformaFalsa falsa;
    teste::JanelaTeste frm(falsa.plataforma, erp.ambiente());
    // The first call has no session to release, and the second repeats it; both must leave the
    // pointer null.
    frm.desconectar();
    frm.desconectar();
    EXPECT_EQ(frm.sessao(), nullptr);
}

}  // namespace
}  // namespace melkora::app
