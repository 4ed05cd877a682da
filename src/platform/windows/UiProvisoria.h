#pragma once

#include <windows.h>

#include <atomic>
#include <functional>

#include "platform/Ui.h"

namespace melkora::platform::windows {

// TEMPORARY, until the Win32 user interface comes: no window, no tray icon, no message box on
// screen (every message still goes to standard error). It keeps the message loop and Timer1, so
// the watch runs and ends the program as on Linux.
class UiProvisoria : public Ui {
public:
    UiProvisoria();
    ~UiProvisoria() override;

    void processarMensagens() override;
    void definirDicaBandeja(const std::string&) override {}
    void mostrarIconeBandeja() override {}
    void configurarTimer(std::chrono::milliseconds intervalo,
                         std::function<void()> aoDisparar) override;
    void ligarTimer(bool ligado) override;
    bool timerLigado() const override { return ligado_; }
    void aoSair(std::function<void()>) override {}
    void aoAbrirSobre(std::function<void()>) override {}
    void aoVerAvisos(std::function<void()>, std::function<bool()>) override {}
    int executarLacoMensagens() override;
    void encerrarAplicacao(int codigo = 0) override;
    bool encerramentoPedido() const override;
    // From another thread (a console event): the loop ends.
    void pedirEncerramento();

    void mostrarMensagem1(const std::string&) override {}
    void abrirJanelaProgresso() override {}
    bool janelaProgressoAberta() const override { return false; }
    void fecharJanelaProgresso() override {}
    void definirLegendaProgresso(const std::string&) override {}
    void definirTituloProgresso(const std::string&) override {}
    void definirRodapeProgresso(const std::string&) override {}
    MedidorProgresso medidorProgresso() const override { return medidor_; }
    void exibirMedidorProgresso(const MedidorProgresso& medidor) override { medidor_ = medidor; }
    void mostrarAvisoAtualizacao(const std::string&) override {}
    void fecharAvisoAtualizacao() override {}
    void mostrarSobre(const std::string&) override {}
    void ligarMenuBandeja(bool) override {}

protected:
    void exibirMensagem(const std::string&, const std::string&, Icone) override {}

private:
    static LRESULT CALLBACK procedimento(HWND janela, UINT mensagem, WPARAM w, LPARAM l);

    HWND janela_ = nullptr;  // message-only window: the timer's and the end request's target
    std::chrono::milliseconds intervalo_{0};
    std::function<void()> aoDisparar_;
    bool ligado_ = false;
    bool noTick_ = false;
    int codigo_ = 0;
    std::atomic<bool> pedido_ = false;
    MedidorProgresso medidor_;
};

}  // namespace melkora::platform::windows
