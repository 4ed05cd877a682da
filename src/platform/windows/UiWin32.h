#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Ui.h"
#include "platform/windows/FrmMensagemConfirmarGenerica.h"
#include "platform/windows/FrmProgressoGeral.h"
#include "platform/windows/FrmSobre.h"

namespace melkora::platform::windows {

// The user interface on plain Win32: a hidden top-level window (Timer1, the tray icon's
// messages, the end requests, the session's end), the tray icon with its menu, message boxes
// and the program's own windows.
class UiWin32 : public Ui {
public:
    static constexpr const wchar_t* kClassePrincipal = L"TfrmPrincipal";
    static constexpr const wchar_t* kTituloPrincipal = L"frmPrincipal";
    // The tray menu's command ids.
    enum ItemMenu : UINT { Abrir = 1, VerAvisos, Sair };
    // The tray icon's callback message, its lParam the mouse message.
    static constexpr UINT kMensagemBandeja = WM_APP + 2;

    UiWin32();
    ~UiWin32() override;
    UiWin32(const UiWin32&) = delete;
    UiWin32& operator=(const UiWin32&) = delete;

    void processarMensagens() override;

    void definirDicaBandeja(const std::string& dica) override;
    void mostrarIconeBandeja() override;

    void configurarTimer(std::chrono::milliseconds intervalo,
                         std::function<void()> aoDisparar) override;
    void ligarTimer(bool ligado) override;
    bool timerLigado() const override { return timerLigado_; }

    void aoSair(std::function<void()> acao) override;
    void aoAbrirSobre(std::function<void()> acao) override;
    void aoVerAvisos(std::function<void()> acao, std::function<bool()> disponivel) override;

    int executarLacoMensagens() override;
    void encerrarAplicacao(int codigo = 0) override;
    bool encerramentoPedido() const override { return pedido_; }
    // The end asked for from outside (a console event). Safe to call from any thread: the
    // rules see it at once, and the GUI thread then leaves every message loop, the boxes' and
    // the modal windows' included.
    void pedirEncerramento();

    void mostrarMensagem1(const std::string& texto) override;

    void abrirJanelaProgresso() override;
    bool janelaProgressoAberta() const override;
    void fecharJanelaProgresso() override;
    void definirLegendaProgresso(const std::string& legenda) override;
    void definirTituloProgresso(const std::string& titulo) override;
    void definirRodapeProgresso(const std::string& rodape) override;
    MedidorProgresso medidorProgresso() const override;
    void exibirMedidorProgresso(const MedidorProgresso& medidor) override;

    void mostrarAvisoAtualizacao(const std::string& texto) override;
    void fecharAvisoAtualizacao() override;

    void mostrarSobre(const std::string& textoVersao) override;
    void ligarMenuBandeja(bool ligado) override { menuLigado_ = ligado; }

    // For tests and the end-to-end search.
    HWND janelaPrincipal() const { return janela_; }
    bool iconeNaBandeja() const { return iconeVisivel_; }
    const std::wstring& dicaBandeja() const { return dica_; }
    const std::vector<std::unique_ptr<TfrmSobre>>& janelasSobre() const { return janelasSobre_; }
    // The progress window while it is open, else null.
    const TfrmProgressoGeral* frmProgressoGeral() const {
        return janelaProgressoAberta() ? frmProgressoGeral_.get() : nullptr;
    }
    // The self-update notice while it is shown, else null.
    const TfrmMensagemConfirmarGenerica* avisoAtualizacao() const {
        return avisoAtualizacao_.get();
    }

    // The message box's style for an icon.
    static UINT estiloCaixa(Icone icone);

protected:
    void exibirMensagem(const std::string& texto, const std::string& titulo, Icone icone) override;

private:
    static LRESULT CALLBACK procedimento(HWND janela, UINT mensagem, WPARAM w, LPARAM l);
    LRESULT tratar(UINT mensagem, WPARAM w, LPARAM l);
    void abrirMenu();
    void executarItem(UINT item);
    bool avisosDisponiveis() const;
    bool atualizarIcone(DWORD operacao);
    void encerrarSessao();
    void fecharCaixas();
    // The box watch's timer, on while a message box or the notice window is open.
    class VigiaCaixas;

    HWND janela_ = nullptr;
    HWND janelaVigiada_ = nullptr;  // the notice window the box watch closes
    bool vigiaArmada_ = false;
    UINT mensagemBarraCriada_ = 0;  // "TaskbarCreated": the shell started again
    std::wstring dica_;
    bool iconeVisivel_ = false;
    bool menuLigado_ = true;
    std::chrono::milliseconds intervalo_{0};
    std::function<void()> aoDisparar_;
    bool timerLigado_ = false;
    bool noTick_ = false;
    std::function<void()> aoSair_;
    std::function<void()> aoAbrirSobre_;
    std::function<void()> aoVerAvisos_;
    std::function<bool()> avisosDisponiveis_;
    bool encerrada_ = false;
    int codigoSaida_ = 0;
    std::atomic<bool> pedido_ = false;
    std::unique_ptr<TfrmProgressoGeral> frmProgressoGeral_;
    std::unique_ptr<TfrmMensagemConfirmarGenerica> avisoAtualizacao_;
    // The About windows live until the program ends.
    std::vector<std::unique_ptr<TfrmSobre>> janelasSobre_;
};

}  // namespace melkora::platform::windows
