#include "platform/Ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace melkora::platform {
namespace {

TEST(LinhaDiagnostico, CadaQuebraDeLinhaViraUmBranco) {
    struct Caso {
        std::string texto;
        std::string esperado;
    };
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

// Records what reaches the screen.
class UiGravadora : public Ui {
public:
    struct Caixa {
        std::string texto;
        std::string titulo;
        Icone icone;
    };
    std::vector<Caixa> caixas;
    std::string stderrAoExibir;

    void processarMensagens() override {}
    void definirDicaBandeja(const std::string&) override {}
    void mostrarIconeBandeja() override {}
    void configurarTimer(std::chrono::milliseconds, std::function<void()>) override {}
    void ligarTimer(bool) override {}
    bool timerLigado() const override { return false; }
    int executarLacoMensagens() override { return 0; }
    void encerrarAplicacao() override {}

protected:
    void exibirMensagem(const std::string& texto, const std::string& titulo, Icone icone) override {
        stderrAoExibir = testing::internal::GetCapturedStderr();
        caixas.push_back({texto, titulo, icone});
    }
};

TEST(Ui, CaixaDeMensagemVaiAntesParaOStderr) {
    UiGravadora ui;
    testing::internal::CaptureStderr();
    ui.mensagem("Falha.\rO Sistema será finalizado.", "Aviso do Sistema", Icone::Aviso);
    ASSERT_EQ(ui.caixas.size(), 1u);
    EXPECT_EQ(ui.stderrAoExibir, "Aviso do Sistema: Falha. O Sistema será finalizado.\n");
    EXPECT_EQ(ui.caixas[0].texto, "Falha.\rO Sistema será finalizado.");
    EXPECT_EQ(ui.caixas[0].titulo, "Aviso do Sistema");
    EXPECT_EQ(ui.caixas[0].icone, Icone::Aviso);

    testing::internal::CaptureStderr();
    ui.erroPadrao("erro\r\nnao tratado");
    ASSERT_EQ(ui.caixas.size(), 2u);
    EXPECT_EQ(ui.stderrAoExibir, "melkora Assistente: erro nao tratado\n");
    EXPECT_EQ(ui.caixas[1].titulo, "melkora Assistente");
    EXPECT_EQ(ui.caixas[1].icone, Icone::Erro);
}

}  // namespace
}  // namespace melkora::platform
