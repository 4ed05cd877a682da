#include "app/Entrada.h"

#include <gtest/gtest.h>

#include "support/InstalacaoErp.h"
#include "support/PlataformaFalsa.h"

namespace melkora::app {
namespace {

using teste::MensagemMostrada;

TEST(Entrada, SecondInstanceOnlyShowsItsMessage) {
    teste::InstalacaoErp erp;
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

    ExecutarPrograma(falsa.plataforma, instancia, erp.ambiente());

    EXPECT_TRUE(instancia.marcada);
    ASSERT_EQ(falsa.ui.mensagens.size(), 1u);
    EXPECT_EQ(falsa.ui.mensagens[0].texto, "Não foi encontrado o arquivo de inicialização");
    EXPECT_FALSE(falsa.ui.iconeVisivel);
    EXPECT_FALSE(falsa.ui.timer);
}

TEST(Entrada, BadUserIdShowsTheConversionErrorAndStaysInTheTray) {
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
        EXPECT_FALSE(falsa.ui.timer);
        EXPECT_EQ(teste::LerTudo(aviso), "antigo");
    }
}

}  // namespace
}  // namespace melkora::app
