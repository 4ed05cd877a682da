#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "app/Entrada.h"
#include "support/BancoTeste.h"
#include "support/InstalacaoErp.h"
#include "support/JanelaTeste.h"
#include "support/PlataformaFalsa.h"
#include "support/VariavelAmbiente.h"

namespace melkora::app {
namespace {

// Gives the file this local wall-clock time as its modification time.
void DefinirHoraLocal(const std::string& caminho, int ano, int mes, int dia, int h, int m, int s) {
    std::tm campos{};
    campos.tm_year = ano - 1900;
    campos.tm_mon = mes - 1;
    campos.tm_mday = dia;
    campos.tm_hour = h;
    campos.tm_min = m;
    campos.tm_sec = s;
    campos.tm_isdst = -1;
    const auto instante = std::chrono::system_clock::from_time_t(std::mktime(&campos));
    std::filesystem::last_write_time(caminho, std::chrono::file_clock::from_sys(instante));
}

class Bandeja : public ::testing::Test {
protected:
    // The program file and its copy in the update folder keep equal times: no update is due.
    void DefinirHoraPrograma(int ano, int mes, int dia, int h, int m, int s) {
        DefinirHoraLocal(programa, ano, mes, dia, h, m, s);
        DefinirHoraLocal(erp.pastaAtualizacao() + "/melkoraAssistente", ano, mes, dia, h, m, s);
    }

    teste::InstalacaoErp erp;
    teste::PlataformaFalsa falsa;
    std::string programa = erp.programa();
};

TEST_F(Bandeja, EachOpeningShowsANewAboutWindowWithTheProgramsLocalTime) {
    // Time zones with whole-hour and half-hour offsets on both sides of UTC.
    for (const char* zona : {"UTC0", "IST-5:30", "<-03>3"}) {
        SCOPED_TRACE(zona);
        teste::VariavelAmbiente fuso("TZ", zona);
        falsa.ui.janelasSobre.clear();
        teste::JanelaTeste frm(falsa.plataforma, erp.ambiente());

        DefinirHoraPrograma(2026, 12, 14, 14, 5, 37);
        frm.SobreomelkoraAssistente1Click();
        frm.SobreomelkoraAssistente1Click();
        DefinirHoraPrograma(2027, 1, 2, 0, 0, 0);
        frm.SobreomelkoraAssistente1Click();

        EXPECT_EQ(falsa.ui.janelasSobre,
                  (std::vector<std::string>{"Versão: 14/12/2026 14:05", "Versão: 14/12/2026 14:05",
                                            "Versão: 02/01/2027 00:00"}));
        EXPECT_TRUE(falsa.ui.mensagens.empty());
    }
}

TEST_F(Bandeja, AboutWithoutTheProgramFileIsAnErrorInTheStandardBox) {
    std::filesystem::remove(programa);
    teste::JanelaTeste frm(falsa.plataforma, erp.ambiente());
    EXPECT_THROW(frm.SobreomelkoraAssistente1Click(), std::runtime_error);
    EXPECT_TRUE(falsa.ui.janelasSobre.empty());
}

TEST_F(Bandeja, MinimizarLeavesTheIconWithItsMenu) {
    teste::JanelaTeste frm(falsa.plataforma, erp.ambiente());
    falsa.ui.menuBandeja = false;
    frm.BitBtn1Click();
    EXPECT_TRUE(falsa.ui.iconeVisivel);
    EXPECT_TRUE(falsa.ui.menuBandeja);
    EXPECT_TRUE(falsa.ui.mensagens.empty());
}

TEST_F(Bandeja, SairEndsAlsoWhenTheDatabaseIsAlreadyDisconnected) {
    teste::BancoTeste banco;
    erp.configurarBanco(banco.nome());
    teste::JanelaTeste frm(falsa.plataforma, erp.ambiente());
    frm.conectarPelaConfiguracao();
    ASSERT_TRUE(frm.sessao() && frm.sessao()->conexao().conectado());
    frm.sessao()->conexao().fechar();  // closed, objects still there

    frm.Sair1Click();
    EXPECT_EQ(frm.sessao(), nullptr);  // its transaction with it
    EXPECT_TRUE(falsa.ui.encerrada);

    // Released already: a second exit (the watch after the menu) does the same, quietly.
    falsa.ui.encerrada = false;
    frm.Sair1Click();
    EXPECT_TRUE(falsa.ui.encerrada);
    EXPECT_TRUE(falsa.ui.mensagens.empty());
}

TEST_F(Bandeja, TheMenuItemsRunTheirHandlersWhileTheProgramIsResident) {
    teste::BancoTeste banco;
    erp.configurarBanco(banco.nome());
    DefinirHoraPrograma(2026, 12, 14, 14, 5, 37);
    teste::InstanciaUnicaFalsa instancia;
    falsa.ui.duranteLaco = [&] {
        falsa.ui.abrirSobre();
        std::filesystem::remove(programa);
        falsa.ui.abrirSobre();  // fails: shown, and the program stays
        ASSERT_FALSE(falsa.ui.encerrada);
        falsa.ui.sair();
    };

    EXPECT_EQ(ExecutarPrograma(falsa.plataforma, instancia, erp.ambiente()), 0);

    EXPECT_EQ(falsa.ui.janelasSobre, std::vector<std::string>{"Versão: 14/12/2026 14:05"});
    ASSERT_EQ(falsa.ui.mensagens.size(), 1u);
    EXPECT_EQ(falsa.ui.mensagens[0].titulo, "melkora Assistente");
    EXPECT_EQ(falsa.ui.mensagens[0].icone, platform::Icone::Erro);
    EXPECT_TRUE(falsa.ui.encerrada);
}

// "Ver avisos" opens the last notice file again, and is offered only while it exists.
TEST_F(Bandeja, VerAvisosOpensTheLastNoticeWhileItExists) {
    teste::BancoTeste banco;
    erp.configurarBanco(banco.nome());
    teste::InstanciaUnicaFalsa instancia;
    const std::string aviso = erp.pastaPrograma() + "/melkoraAssistenteMSG.txt";
    std::vector<bool> disponivel;
    falsa.ui.duranteLaco = [&] {
        disponivel.push_back(falsa.ui.avisosDisponiveis());
        falsa.ui.verAvisos();
        std::filesystem::remove(aviso);
        disponivel.push_back(falsa.ui.avisosDisponiveis());
        falsa.ui.verAvisos();  // nothing to open any more
        falsa.ui.sair();
    };

    EXPECT_EQ(ExecutarPrograma(falsa.plataforma, instancia, erp.ambiente()), 0);

    EXPECT_EQ(disponivel, (std::vector<bool>{true, false}));
    // Opened by the start-up (the embedded database has no server guard: an entry), then once
    // by the menu.
    EXPECT_EQ(falsa.shell.abertos, (std::vector<std::string>{aviso, aviso}));
}

}  // namespace
}  // namespace melkora::app
