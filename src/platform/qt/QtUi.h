#pragma once

#include <QDialog>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Ui.h"
#include "platform/qt/FrmProgressoGeral.h"
#include "platform/qt/FrmSobre.h"

namespace melkora::platform::qt {

// The user interface on Qt Widgets. Needs a QApplication for its whole life.
class QtUi : public Ui {
public:
    QtUi();
    ~QtUi() override;
    QtUi(const QtUi&) = delete;
    QtUi& operator=(const QtUi&) = delete;

    void processarMensagens() override;

    void definirDicaBandeja(const std::string& dica) override;
    void mostrarIconeBandeja() override;

    void configurarTimer(std::chrono::milliseconds intervalo,
                         std::function<void()> aoDisparar) override;
    void ligarTimer(bool ligado) override;
    bool timerLigado() const override;

    int executarLacoMensagens() override;
    void encerrarAplicacao(int codigo = 0) override;
    bool encerramentoPedido() const override { return pedido_; }
    // The end asked for from outside (a signal). Safe to call from any thread: the rules see
    // it at once, and the GUI thread then leaves every message loop, modal ones included.
    void pedirEncerramento();

    // Handlers of the tray menu's items "&Sair" and "&Abrir melkora Assistente".
    void aoSair(std::function<void()> acao) override;
    void aoAbrirSobre(std::function<void()> acao) override;
    void aoVerAvisos(std::function<void()> acao, std::function<bool()> disponivel) override;

    // --- department notice window ---

    void mostrarMensagem1(const std::string& texto) override;

    // --- progress window ---

    void abrirJanelaProgresso() override;
    bool janelaProgressoAberta() const override;
    void fecharJanelaProgresso() override;
    void definirLegendaProgresso(const std::string& legenda) override;
    void definirTituloProgresso(const std::string& titulo) override;
    void definirRodapeProgresso(const std::string& rodape) override;
    MedidorProgresso medidorProgresso() const override;
    void exibirMedidorProgresso(const MedidorProgresso& medidor) override;
    // The window while it exists (also after it closed, until it is released).
    TfrmProgressoGeral* frmProgressoGeral() const { return frmProgressoGeral_; }

private:
    QPointer<TfrmProgressoGeral> frmProgressoGeral_;

public:
    // --- self-update notice ---

    void mostrarAvisoAtualizacao(const std::string& texto) override;
    void fecharAvisoAtualizacao() override;
    // The notice window while it is shown (frmMensagemConfirmarGenerica), else null.
    QWidget* avisoAtualizacao() const { return avisoAtualizacao_.get(); }

    // --- About window ---

    void mostrarSobre(const std::string& textoVersao) override;
    void ligarMenuBandeja(bool ligado) override;
    // Every About window opened so far, the last one shown last.
    const std::vector<std::unique_ptr<TfrmSobre>>& janelasSobre() const { return janelasSobre_; }

    QSystemTrayIcon& iconeBandeja() { return bandeja_; }
    QMenu& menuBandeja() { return menu_; }

    // The program's icon at every size drawn.
    static QIcon iconePrograma();

protected:
    void exibirMensagem(const std::string& texto, const std::string& titulo, Icone icone) override;

private:
    // Runs the box watch on `vigia` while `janela` is open; it closes with `resultado`, as its
    // OK button would.
    void vigiarJanela(QTimer& vigia, QDialog& janela, int resultado);

    QTimer timer_;
    std::function<void()> aoDisparar_;
    QMenu menu_;
    QSystemTrayIcon bandeja_;
    std::function<void()> aoSair_;
    std::function<void()> aoAbrirSobre_;
    std::function<void()> aoVerAvisos_;
    std::function<bool()> avisosDisponiveis_;
    bool encerrada_ = false;
    int codigoSaida_ = 0;
    std::atomic<bool> pedido_ = false;
    std::unique_ptr<QWidget> avisoAtualizacao_;  // self-update notice
    // The About windows live until the program ends, like the application-owned originals.
    std::vector<std::unique_ptr<TfrmSobre>> janelasSobre_;
};

// Registers the program's images (icons, About picture) with Qt's resource system; may be
// called any number of times.
void registrarRecursos();

// Message texts may break lines with CR, LF or CR LF, as Windows message boxes do; Qt breaks
// only at LF.
QString textoParaQt(const std::string& texto);

}  // namespace melkora::platform::qt
