/*
 * Drives ExecutarPrograma from the instance check to the exit code, with fakes in place of the
 * platform and the single-instance mark and a test ERP installation on disk. The tests set up the
 * fakes and the installation first, make the call and then read what the fakes recorded: message
 * boxes, tray icon, timer and waits. The outcomes covered are a second instance (code 0), a fatal
 * start (code 1), a failed start that stays resident and a requested end (code 0).
 */
#include "app/Entrada.h"

#include <gtest/gtest.h>

#include "support/BancoTeste.h"
#include "support/InstalacaoErp.h"
#include "support/PlataformaFalsa.h"

namespace melkora::app {
namespace {

using teste::MensagemMostrada;

TEST(Entrada, SecondInstanceOnlyShowsItsMessage) {
    teste::InstalacaoErp erp;
    // This test creates no such database, so a start-up that went past the instance check would
    // add a connection error to the single box expected below.
    erp.configurar("", erp.pastaServidor() + "/", "NADA.FDB");
    const std::string aviso = erp.escreverNoPrograma("melkoraAssistenteMSG.txt", "antigo");
    teste::PlataformaFalsa falsa;
    teste::InstanciaUnicaFalsa instancia;
    instancia.outra = true;

    EXPECT_EQ(ExecutarPrograma(falsa.plataforma, instancia, erp.ambiente()), 0);

    EXPECT_EQ(falsa.ui.mensagens,
              (std::vector<MensagemMostrada>{{"O melkora Assistente já está em execução",
                                              "Aviso do sistema", platform::Icone::Aviso}}));
    EXPECT_FALSE(instancia.marcada);
    EXPECT_FALSE(falsa.ui.iconeVisivel);
    EXPECT_EQ(teste::LerTudo(aviso), "antigo");
    EXPECT_TRUE(falsa.relogio.esperas.empty());
}

TEST(Entrada, FatalStartUpEndsWithoutTrayIcon) {
    teste::InstalacaoErp erp;  // no ERP INI at all
    teste::PlataformaFalsa falsa;
    teste::InstanciaUnicaFalsa instancia;

    EXPECT_EQ(ExecutarPrograma(falsa.plataforma, instancia, erp.ambiente()), 1);

    EXPECT_TRUE(instancia.marcada);
    ASSERT_EQ(falsa.ui.mensagens.size(), 1u);
    EXPECT_EQ(falsa.ui.mensagens[0].texto, "Não foi encontrado o arquivo de inicialização");
    EXPECT_FALSE(falsa.ui.iconeVisivel);
    EXPECT_FALSE(falsa.ui.timer);
}

// A failed start stays in the tray, with its watch on so that it still ends with the ERP.
TEST(Entrada, BadUserIdShowsTheConversionErrorAndStaysInTheTray) {
    // Each text is refused for its own reason: trailing letters, a blank, two values above the
    // 32-bit maximum 2147483647 (the second by just 1), hexadecimal, and a trailing space.
    for (const char* argumento : {"12abc", " ", "99999999999", "2147483648", "0x10", "1 "}) {
        SCOPED_TRACE(argumento);
        teste::InstalacaoErp erp;  // no INI: reading it would show another message
        const std::string aviso = erp.escreverNoPrograma("melkoraAssistenteMSG.txt", "antigo");
        teste::PlataformaFalsa falsa;
        teste::InstanciaUnicaFalsa instancia;

        ExecutarPrograma(falsa.plataforma, instancia, erp.ambiente({argumento}));

        EXPECT_EQ(falsa.ui.mensagens,
                  (std::vector<MensagemMostrada>{
                      {"'" + std::string(argumento) + "' não é um valor inteiro válido",
                       "melkora Assistente", platform::Icone::Erro}}));
        EXPECT_TRUE(falsa.ui.iconeVisivel);
        EXPECT_TRUE(falsa.ui.timer);
        EXPECT_EQ(falsa.ui.dicaBandeja, "melkora Assistente: a inicialização falhou");
        // The id is refused before the old notice is deleted, so the user keeps it.
        EXPECT_EQ(teste::LerTudo(aviso), "antigo");
    }
}

// A signal while the program sits in the tray: the next tick leaves the loop with code 0 and
// the connection released, as "Sair" does.
TEST(Entrada, EndAskedWhileResidentLeavesWithCodeZero) {
    teste::BancoTeste banco;
    teste::InstalacaoErp erp;
    erp.configurarBanco(banco.nome());
    teste::PlataformaFalsa falsa;
    teste::InstanciaUnicaFalsa instancia;
    bool conectadoAntes = false;
    // This hook plays the message loop: it notes whether the timer was on, sets the request and
    // calls the tick by hand, so the test does not wait for a real timer.
    falsa.ui.duranteLaco = [&] {
        conectadoAntes = falsa.ui.timer;
        falsa.ui.pedido = true;
        falsa.ui.tick();
    };

    EXPECT_EQ(ExecutarPrograma(falsa.plataforma, instancia, erp.ambiente({"1"})), 0);
    EXPECT_TRUE(conectadoAntes);
    EXPECT_TRUE(falsa.ui.encerrada);
    EXPECT_EQ(falsa.ui.codigoEncerramento, 0);
    EXPECT_FALSE(falsa.ui.timer);
}

}  // namespace
}  // namespace melkora::app
