/*
 * Exercises the form's start-up sequence, and its release, against a test database and a fake
 * platform. FormCreate connects, opens a session for the user in the first argument, runs the
 * steps and writes the notice file; the tests read the result from that file and from what the
 * fakes recorded. A failed connection or a request to end leaves by throwing ProgramaEncerrado
 * with the exit code, whereas a later error shows a box and keeps the form resident with its timer
 * on. The old notice is deleted only after the connection and the product rebuild have gone
 * through.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/ArquivoMensagens.h"
#include "platform/Arquivos.h"
#include "platform/Encerramento.h"
#include "support/BancoTeste.h"
#include "support/GuardaConectado.h"
#include "support/InstalacaoErp.h"
#include "support/JanelaTeste.h"
#include "support/PlataformaFalsa.h"

namespace melkora::app {
namespace {

using namespace std::chrono_literals;

class FormCreate : public ::testing::Test {
protected:
    void SetUp() override {
        banco.executar(
            "insert into SIS_USUARIO (ID_USUARIO, NM_USUARIO, NM_ACESSO) values (1, 'Ana', "
            "'ana.souza')");
        erp.configurarBanco(banco.nome());
    }

    std::string arquivoMensagens() const {
        return erp.pastaPrograma() + "/melkoraAssistenteMSG.txt";
    }

    // Declared before the guard, which is built from its name; members are destroyed in reverse
    // order, so the guard goes before the database.
    teste::BancoTeste banco;
    // With the server guard attached and no pending work, no check reports.
    teste::GuardaConectado guarda{banco.nome(), ""};
    teste::InstalacaoErp erp;
    teste::PlataformaFalsa falsa;
};

TEST_F(FormCreate, GreetsTheUserAndSavesTheHeaderWithoutOpeningIt) {
    teste::JanelaTeste frm(falsa.plataforma, erp.ambiente({"1"}));
    frm.FormCreate();

    EXPECT_TRUE(falsa.ui.mensagens.empty());
    EXPECT_EQ(frm.sessao()->usuario(), 1);
    EXPECT_EQ(falsa.ui.dicaBandeja, "melkora Assistente");
    EXPECT_EQ(teste::LerTudo(arquivoMensagens()),
              checks::ConteudoArquivoMensagens(checks::CabecalhoMensagens("ana.souza")));
    // numero() is the number the next entry will take, so 1 means that only the header was
    // written.
    EXPECT_EQ(frm.aviso().numero(), 1);
    EXPECT_TRUE(falsa.shell.abertos.empty());
    EXPECT_TRUE(falsa.relogio.esperas.empty());
    EXPECT_TRUE(falsa.ui.timer);
    EXPECT_TRUE(frm.sessao() && frm.sessao()->conexao().conectado());
}

TEST_F(FormCreate, UserWithoutRowOrArgumentGetsAnEmptyName) {
    // Id 77 has no row; a missing and an empty argument both give an empty name, not the
    // conversion error that a single space gets. From the second pass on, the notice of the pass
    // before is there to be replaced.
    for (const auto& argumentos : {std::vector<std::string>{"77"}, std::vector<std::string>{},
                                   std::vector<std::string>{""}}) {
        teste::JanelaTeste frm(falsa.plataforma, erp.ambiente(argumentos));
        frm.FormCreate();
        EXPECT_EQ(teste::LerTudo(arquivoMensagens()),
                  checks::ConteudoArquivoMensagens(checks::CabecalhoMensagens("")));
    }
}

TEST_F(FormCreate, OldNoticeIsDeletedWithTheWaitOnlyWhenItExisted) {
    // Much longer than the new notice, so a file overwritten in place without being cut would fail
    // the comparison.
    erp.escreverNoPrograma("melkoraAssistenteMSG.txt", std::string(100000, 'x'));
    {
        teste::JanelaTeste frm(falsa.plataforma, erp.ambiente({"1"}));
        frm.FormCreate();
    }
    // The whole list is compared: exactly one wait of 2 s, as recorded by the fake clock.
    EXPECT_EQ(falsa.relogio.esperas, std::vector<std::chrono::milliseconds>{2000ms});
    EXPECT_EQ(teste::LerTudo(arquivoMensagens()),
              checks::ConteudoArquivoMensagens(checks::CabecalhoMensagens("ana.souza")));
}

TEST_F(FormCreate, NoticeOpenedOnlyWithAnEntryAfterTheHeader) {
    teste::JanelaTeste frm(falsa.plataforma, erp.ambiente({"1"}));
    frm.FormCreate();
    ASSERT_TRUE(falsa.shell.abertos.empty());

    frm.aviso().AdicionarMensagemSistema("Existem 2 coisas.");
    frm.aviso().AdicionarMensagemSistema("Outra.");
    // This second write replaces the file that FormCreate wrote, so the header appears once. The
    // two entries take numero() from 1 to 3, and having entries is what makes the shell open the
    // file.
    GravarMensagens(frm.aviso(), frm.caminhoArquivoMensagens(), falsa.shell);

    EXPECT_EQ(falsa.shell.abertos, std::vector<std::string>{arquivoMensagens()});
    EXPECT_EQ(teste::LerTudo(arquivoMensagens()),
              checks::ConteudoArquivoMensagens(checks::CabecalhoMensagens("ana.souza")) +
                  "1)Existem 2 coisas.\r\n2)Outra.\r\n");
    EXPECT_EQ(frm.aviso().numero(), 3);
}

TEST_F(FormCreate, UnwritableNoticeShowsTheStandardErrorAndStaysWatching) {
    // A folder where the file should be: it cannot be deleted as a file nor written.
    erp.raiz.criarPasta("melkoraZazivid/melkoraAssistenteMSG.txt");
    teste::JanelaTeste frm(falsa.plataforma, erp.ambiente({"1"}));
    frm.FormCreate();

    ASSERT_EQ(falsa.ui.mensagens.size(), 1u);
    EXPECT_EQ(falsa.ui.mensagens[0].titulo, "melkora Assistente");
    EXPECT_EQ(falsa.ui.mensagens[0].icone, platform::Icone::Erro);
    EXPECT_NE(falsa.ui.mensagens[0].texto.find("melkoraAssistenteMSG.txt"), std::string::npos);
    EXPECT_TRUE(falsa.ui.timer);
    EXPECT_EQ(falsa.ui.dicaBandeja, "melkora Assistente: a inicialização falhou");
    EXPECT_TRUE(frm.inicioFalhou());
    EXPECT_TRUE(falsa.shell.abertos.empty());
}

// Asked to end (a signal) at some point of the start-up: the rules leave with code 0 at the
// next step, write no notice and show nothing more.
TEST_F(FormCreate, EndAskedDuringStartUpLeavesAtTheNextStep) {
    struct Caso {
        const char* quando;
        std::function<void(teste::PlataformaFalsa&)> preparar;
    };
    // The first request is pending before FormCreate is called; the second is made when the
    // progress window opens, in the middle of the sequence. The inner lambda keeps a reference to
    // the fake, which lives until the end of its pass.
    const Caso casos[] = {
        {"before the start", [](teste::PlataformaFalsa& f) { f.ui.pedido = true; }},
        {"during the product rebuild",
         [](teste::PlataformaFalsa& f) { f.ui.aoAbrirProgresso = [&f] { f.ui.pedido = true; }; }},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.quando);
        // A new fake for each case, so that a request left by one does not end the next.
        teste::PlataformaFalsa f;
        caso.preparar(f);
        const std::string antigo = erp.escreverNoPrograma("melkoraAssistenteMSG.txt", "antigo");
        teste::JanelaTeste frm(f.plataforma, erp.ambiente({"1"}));
        // Caught by hand, not with EXPECT_THROW, because the exit code is checked too.
        try {
            frm.FormCreate();
            ADD_FAILURE() << "the start-up went on";
        } catch (const ProgramaEncerrado& fim) {
            EXPECT_EQ(fim.codigo(), 0);
        }
        EXPECT_FALSE(f.ui.timer);
        EXPECT_TRUE(f.shell.abertos.empty());
        EXPECT_EQ(teste::LerTudo(antigo), "antigo");
    }
}

// The failure was shown before the end came: it stays a failure.
TEST_F(FormCreate, EndAskedWhileTheStartUpErrorIsShownDoesNotStayResident) {
    erp.raiz.criarPasta("melkoraZazivid/melkoraAssistenteMSG.txt");
    // The end is requested from inside the error box, so the code is 1, as for a failure, and the
    // form must not stay resident.
    falsa.ui.aoMostrarMensagem = [&](const teste::MensagemMostrada&) { falsa.ui.pedido = true; };
    teste::JanelaTeste frm(falsa.plataforma, erp.ambiente({"1"}));
    try {
        frm.FormCreate();
        ADD_FAILURE() << "stayed resident";
    } catch (const ProgramaEncerrado& fim) {
        EXPECT_EQ(fim.codigo(), 1);
    }
    EXPECT_TRUE(falsa.ui.pedidoComCaixaAberta());
    EXPECT_FALSE(falsa.ui.timer);
}

TEST_F(FormCreate, ConnectionFailureEndsTheProgramNamingTheError) {
    erp.configurar("", erp.pastaServidor() + "/", "NAO_EXISTE.FDB");
    const std::string antigo = erp.escreverNoPrograma("melkoraAssistenteMSG.txt", "antigo");
    teste::JanelaTeste frm(falsa.plataforma, erp.ambiente({"1"}));

    EXPECT_THROW(frm.FormCreate(), ProgramaEncerrado);

    ASSERT_EQ(falsa.ui.mensagens.size(), 1u);
    const auto& mensagem = falsa.ui.mensagens[0];
    EXPECT_EQ(mensagem.titulo, "Aviso do Sistema");
    EXPECT_EQ(mensagem.icone, platform::Icone::Erro);
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // text is left free but for the file name checked below.
    EXPECT_EQ(mensagem.texto.rfind(
                  "O Sistema não conseguiu conectar com a base de dados.\rEIBInterBaseError: ", 0),
              0u)
        << mensagem.texto;
    EXPECT_NE(mensagem.texto.find("NAO_EXISTE.FDB"), std::string::npos) << mensagem.texto;
    // Connecting comes before the deletion of the old notice, so the file is still there and
    // nothing waited.
    EXPECT_EQ(teste::LerTudo(antigo), "antigo");
    EXPECT_TRUE(falsa.relogio.esperas.empty());
}

TEST_F(FormCreate, SairReleasesTheConnectionAndEndsTheLoop) {
    teste::JanelaTeste frm(falsa.plataforma, erp.ambiente({"1"}));
    frm.FormCreate();
    frm.Sair1Click();
    EXPECT_EQ(frm.sessao(), nullptr);  // its transaction with it
    EXPECT_TRUE(falsa.ui.encerrada);
    frm.desconectar();  // a second release does nothing
    frm.Sair1Click();   // nor does leaving again with nothing connected
}

}  // namespace
}  // namespace melkora::app
