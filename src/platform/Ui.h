#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace melkora::platform {

enum class Icone { Nenhum, Aviso, Erro, Informacao };

// Everything the rules ask of the screen. The Qt implementation shows real windows; tests use a
// recording fake. Every message box is echoed to standard error before it is shown.
class Ui {
public:
    virtual ~Ui() = default;

    // Modal box with one OK button; returns when the user closes it.
    void mensagem(const std::string& texto, const std::string& titulo, Icone icone);
    // The standard error box for an error nobody handled: program title, error icon.
    void erroPadrao(const std::string& texto);

    // While a message box is open, `fechar` runs every `intervalo` on the GUI thread; when it
    // returns true the box closes, as its OK button would. An empty function ends the watch.
    void vigiarCaixas(std::chrono::milliseconds intervalo, std::function<bool()> fechar);
    // True once the end was asked for (encerramentoPedido) while a message box was open: the
    // box's message had reached the user before the end came.
    bool pedidoComCaixaAberta() const { return pedidoComCaixaAberta_; }

    // One pass over the waiting window messages.
    virtual void processarMensagens() = 0;

    virtual void definirDicaBandeja(const std::string& dica) = 0;
    virtual void mostrarIconeBandeja() = 0;

    // The main window's Timer1: created off; the handler runs on the GUI thread and a late tick
    // never piles up.
    virtual void configurarTimer(std::chrono::milliseconds intervalo,
                                 std::function<void()> aoDisparar) = 0;
    virtual void ligarTimer(bool ligado) = 0;
    virtual bool timerLigado() const = 0;

    // The tray menu's two items; the core registers what they do.
    virtual void aoSair(std::function<void()> acao) = 0;
    virtual void aoAbrirSobre(std::function<void()> acao) = 0;
    // The menu item "Ver avisos", shown only while `disponivel` says so, and a double-click on
    // the icon: both run `acao`.
    virtual void aoVerAvisos(std::function<void()> acao, std::function<bool()> disponivel) = 0;

    // Runs the message loop until encerrarAplicacao(); returns the exit code.
    virtual int executarLacoMensagens() = 0;
    // Ask the message loop to end with this exit code; the program ends when control returns
    // to it.
    virtual void encerrarAplicacao(int codigo = 0) = 0;
    // True once the program was asked from outside to end (a signal): message boxes and modal
    // windows are no longer shown, an open one returns, and the rules leave at their next step.
    virtual bool encerramentoPedido() const = 0;

    // --- department notice window ---

    // The notice window TfrmMensagem1, modal: brings the application to the front, shows the
    // text (lines broken by CR) and returns when its OK button has closed it. It has no close box.
    virtual void mostrarMensagem1(const std::string& texto) = 0;

    // --- progress window ---

    // The progress window's gauge: its range, its current value and the percentage it prints.
    struct MedidorProgresso {
        int minimo = 0;
        int maximo = 100;
        int posicao = 0;
        int percentual = 0;
        bool operator==(const MedidorProgresso&) const = default;
    };

    // Creates a new progress window (design-time texts, gauge 0 to 100 at 0), shows it
    // non-modal and brings it to the front; any window still open is closed first. It is never
    // the application's main window: closing it, also by its close button, destroys it and
    // ends neither the program nor the job.
    virtual void abrirJanelaProgresso() = 0;
    virtual bool janelaProgressoAberta() const = 0;
    virtual void fecharJanelaProgresso() = 0;
    // Each change is painted at once, without running window messages.
    virtual void definirLegendaProgresso(const std::string& legenda) = 0;
    virtual void definirTituloProgresso(const std::string& titulo) = 0;
    virtual void definirRodapeProgresso(const std::string& rodape) = 0;
    virtual MedidorProgresso medidorProgresso() const = 0;
    virtual void exibirMedidorProgresso(const MedidorProgresso& medidor) = 0;

    // --- self-update notice ---

    // Shows the notice window (not modal, top left, 540 x 80, "Aviso do Sistema") with the
    // text, paints it and lets the waiting window messages run, so it is on screen on return.
    virtual void mostrarAvisoAtualizacao(const std::string& texto) = 0;
    // Closes and frees the notice window; nothing when none is shown.
    virtual void fecharAvisoAtualizacao() = 0;

    // --- About window ---

    // Creates a new About window with this version line and shows it modally; returns when the
    // user closes it. Every window opened stays allocated until the program ends.
    virtual void mostrarSobre(const std::string& textoVersao) = 0;
    // The tray menu pops up on a right-click only while this is on (it is on from the start).
    virtual void ligarMenuBandeja(bool ligado) = 0;

protected:
    virtual void exibirMensagem(const std::string& texto, const std::string& titulo,
                                Icone icone) = 0;

    // For the implementations of exibirMensagem: the period of the box watch (zero when none
    // is set) and its check, true when the open box must close.
    std::chrono::milliseconds intervaloVigiaCaixas() const {
        return vigiaCaixas_ ? intervaloVigiaCaixas_ : std::chrono::milliseconds{0};
    }
    bool caixaDeveFechar() { return vigiaCaixas_ && vigiaCaixas_(); }

private:
    std::chrono::milliseconds intervaloVigiaCaixas_{0};
    std::function<bool()> vigiaCaixas_;
    bool pedidoComCaixaAberta_ = false;
};

// Title, ": ", text with each line break (CR, LF or CR LF) as one blank.
std::string linhaDiagnostico(const std::string& titulo, const std::string& texto);

}  // namespace melkora::platform
