/*
 * Checks how a message box is also reported on stderr: as one line, led by the title, with the
 * line breaks in the text turned into blanks. Table cases feed linhaDiagnostico directly, and a
 * box shown through UiFalsa proves that the line is written first and that the box keeps its
 * original text.
 */
#include "platform/Ui.h"

#include <gtest/gtest.h>

#include "support/PlataformaFalsa.h"

#include <string>
#include <vector>

namespace melkora::platform {
namespace {

TEST(LinhaDiagnostico, CadaQuebraDeLinhaViraUmBranco) {
    struct Caso {
        std::string texto;
        std::string esperado;
    };
    // CR LF is one break and gives one blank; a CR before it is a break of its own.
    const Caso casos[] = {
        {"sem quebra", "T: sem quebra"},
        {"a\rb", "T: a b"},
        {"a\nb", "T: a b"},
        {"a\r\nb", "T: a b"},
        {"a\n\rb", "T: a  b"},  // LF then CR are two breaks
        {"a\r\n\r\nb", "T: a  b"},
        {"a\r\r\nb", "T: a  b"},
        {"\r\nfim\r", "T:  fim "},
        {"", "T: "},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(linhaDiagnostico("T", caso.texto), caso.esperado)
            << testing::PrintToString(caso.texto);
    }
}

TEST(Ui, CaixaDeMensagemVaiAntesParaOStderr) {
    teste::UiFalsa ui;
    std::string stderrAoExibir;
    // Reading the capture inside the hook is what proves the order; it also ends the capture, so
    // each message needs a new CaptureStderr.
    ui.aoMostrarMensagem = [&](const teste::MensagemMostrada&) {
        stderrAoExibir = testing::internal::GetCapturedStderr();
    };
    testing::internal::CaptureStderr();
    ui.mensagem("Falha.\rO Sistema será finalizado.", "Aviso do Sistema", Icone::Aviso);
    ASSERT_EQ(ui.mensagens.size(), 1u);
    EXPECT_EQ(stderrAoExibir, "Aviso do Sistema: Falha. O Sistema será finalizado.\n");
    EXPECT_EQ(ui.mensagens[0].texto, "Falha.\rO Sistema será finalizado.");
    EXPECT_EQ(ui.mensagens[0].titulo, "Aviso do Sistema");
    EXPECT_EQ(ui.mensagens[0].icone, Icone::Aviso);

    testing::internal::CaptureStderr();
    ui.erroPadrao("erro\r\nnao tratado");
    ASSERT_EQ(ui.mensagens.size(), 2u);
    EXPECT_EQ(stderrAoExibir, "melkora Assistente: erro nao tratado\n");
    EXPECT_EQ(ui.mensagens[1].titulo, "melkora Assistente");
    EXPECT_EQ(ui.mensagens[1].icone, Icone::Erro);
}

}  // namespace
}  // namespace melkora::platform
