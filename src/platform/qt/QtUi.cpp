/*
 * Implements the user interface on Qt: the tray icon and its menu, a repeating timer, message
 * boxes, and the progress, About and notice windows. User actions reach the program through stored
 * callbacks, each tested for being set before the call. encerrada_ and codigoSaida_ remember an
 * end already carried out, so a message loop started later returns at once; pedido_ marks a
 * requested end and keeps new About and department notice windows from opening. Message boxes and
 * department notices block in their own loops, where vigiarJanela polls caixaDeveFechar to close
 * them.
 */
#include "platform/qt/QtUi.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>

#include "platform/qt/FrmMensagem1.h"
#include "platform/qt/MolduraX11.h"

// The resources live in a static library: nothing references them, so they are registered by
// hand. Q_INIT_RESOURCE must be used outside any namespace.
static void registrarRecursosQt() {
    // A local static is initialised once, so repeated calls do not register the resources again.
    static const bool registrados = [] {
        Q_INIT_RESOURCE(recursos);
        return true;
    }();
    (void)registrados;
}

namespace melkora::platform::qt {

void registrarRecursos() {
    registrarRecursosQt();
}

namespace {

QString qtexto(const std::string& texto) {
    return QString::fromStdString(texto);
}

QMessageBox::Icon iconeCaixa(Icone icone) {
    switch (icone) {
        case Icone::Aviso:
            return QMessageBox::Warning;
        case Icone::Erro:
            return QMessageBox::Critical;
        case Icone::Informacao:
            return QMessageBox::Information;
        case Icone::Nenhum:
            return QMessageBox::NoIcon;
    }
    // The switch has no default, which lets compilers warn about a forgotten enumerator; this
    // return serves values outside the enumeration.
    return QMessageBox::NoIcon;
}

}  // namespace

QString textoParaQt(const std::string& texto) {
    std::string convertido;
    convertido.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        // CR LF and a lone CR each become one LF, and a lone LF stays: "a\r\nb\rc" gives
        // "a\nb\nc". Without the extra step over the LF, each CR LF would produce an additional
        // blank line.
        if (texto[i] == '\r') {
            convertido += '\n';
            if (i + 1 < texto.size() && texto[i + 1] == '\n') {
                ++i;
            }
        } else {
            convertido += texto[i];
        }
    }
    return qtexto(convertido);
}

QIcon QtUi::iconePrograma() {
    // The ":/" paths below resolve only once the resources are registered.
    registrarRecursos();
    QIcon icone;
    for (int tamanho : {16, 22, 32, 48, 128}) {
        icone.addFile(QStringLiteral(":/icones/melkora-%1.png").arg(tamanho),
                      QSize(tamanho, tamanho));
    }
    return icone;
}

QtUi::QtUi() {
    // The program lives in the tray: closing its last window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(iconePrograma());

    timer_.setSingleShot(false);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // Looked up at each tick, so configurarTimer can replace the action after this connection
        // is made.
        if (aoDisparar_) {
            aoDisparar_();
        }
    });

    QAction* abrir = menu_.addAction(QStringLiteral("&Abrir melkora Assistente"));
    QAction* avisos = menu_.addAction(QStringLiteral("&Ver avisos"));
    avisos->setVisible(false);
    menu_.addSeparator();
    QAction* sair = menu_.addAction(QStringLiteral("&Sair"));
    QObject::connect(abrir, &QAction::triggered, [this] {
        if (aoAbrirSobre_) {
            aoAbrirSobre_();
        }
    });
    QObject::connect(sair, &QAction::triggered, [this] {
        if (aoSair_) {
            aoSair_();
        }
    });
    // Asked each time the menu opens: the notice file may come or go during the run.
    QObject::connect(&menu_, &QMenu::aboutToShow, [this, avisos] {
        avisos->setVisible(avisosDisponiveis_ && avisosDisponiveis_());
    });
    QObject::connect(avisos, &QAction::triggered, [this] {
        if (aoVerAvisos_) {
            aoVerAvisos_();
        }
    });
    QObject::connect(&bandeja_, &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason motivo) {
                         // A double click bypasses the menu, so availability is asked again here
                         // instead of relying on whether the menu item is visible.
                         if (motivo == QSystemTrayIcon::DoubleClick && aoVerAvisos_ &&
                             avisosDisponiveis_ && avisosDisponiveis_()) {
                             aoVerAvisos_();
                         }
                     });

    bandeja_.setIcon(iconePrograma());
    bandeja_.setContextMenu(&menu_);
}

QtUi::~QtUi() {
    timer_.stop();
    bandeja_.hide();
}

void QtUi::processarMensagens() {
    // Handles what is pending and returns; timer and menu callbacks can therefore run inside this
    // call.
    QCoreApplication::processEvents();
}

void QtUi::definirDicaBandeja(const std::string& dica) {
    bandeja_.setToolTip(qtexto(dica));
}

void QtUi::mostrarIconeBandeja() {
    if (encerrada_) {
        return;  // ended while the start-up ran (the watch inside a box, a signal)
    }
    bandeja_.show();
}

void QtUi::configurarTimer(std::chrono::milliseconds intervalo, std::function<void()> aoDisparar) {
    timer_.setInterval(intervalo);
    aoDisparar_ = std::move(aoDisparar);
}

void QtUi::ligarTimer(bool ligado) {
    // Turning on a timer that already runs does not restart its interval.
    if (ligado && !timer_.isActive()) {
        timer_.start();
    } else if (!ligado) {
        timer_.stop();
    }
}

bool QtUi::timerLigado() const {
    return timer_.isActive();
}

int QtUi::executarLacoMensagens() {
    // An end asked for before the loop ran (QCoreApplication::quit does nothing then) ends it
    // at once.
    if (encerrada_) {
        return codigoSaida_;
    }
    return QApplication::exec();
}

void QtUi::encerrarAplicacao(int codigo) {
    // Both values are stored before the exit call, because executarLacoMensagens and
    // mostrarIconeBandeja have to learn of an end that came before they ran.
    encerrada_ = true;
    codigoSaida_ = codigo;
    // Leaves every running loop, a modal window's as well.
    QCoreApplication::exit(codigo);
}

void QtUi::pedirEncerramento() {
    // Set at once, ahead of the queued part, so no About or department notice window opens in
    // between.
    pedido_ = true;
    // Queued on timer_, so the timer is stopped and the loops are left from that object's own
    // thread, whichever thread made the request.
    QMetaObject::invokeMethod(
        &timer_,
        [this] {
            timer_.stop();
            encerrarAplicacao(0);
        },
        Qt::QueuedConnection);
}

void QtUi::aoSair(std::function<void()> acao) {
    aoSair_ = std::move(acao);
}

void QtUi::aoAbrirSobre(std::function<void()> acao) {
    aoAbrirSobre_ = std::move(acao);
}

void QtUi::aoVerAvisos(std::function<void()> acao, std::function<bool()> disponivel) {
    // The two belong together: a double click needs both, and the menu item appears only when
    // disponivel is set and returns true.
    aoVerAvisos_ = std::move(acao);
    avisosDisponiveis_ = std::move(disponivel);
}

// --- progress window ---

void QtUi::abrirJanelaProgresso() {
    // Closes an earlier window first, so at most one is open. The new one has no parent and
    // deletes itself after closing.
    fecharJanelaProgresso();
    frmProgressoGeral_ = new TfrmProgressoGeral();
    frmProgressoGeral_->mostrar();
}

bool QtUi::janelaProgressoAberta() const {
    // WA_DeleteOnClose releases the window only some time after close(), so fechada() is needed to
    // rule out one that is closed but still exists.
    return frmProgressoGeral_ != nullptr && !frmProgressoGeral_->fechada();
}

void QtUi::fecharJanelaProgresso() {
    if (janelaProgressoAberta()) {
        frmProgressoGeral_->close();
    }
}

void QtUi::definirLegendaProgresso(const std::string& legenda) {
    if (janelaProgressoAberta()) {
        frmProgressoGeral_->setWindowTitle(qtexto(legenda));
    }
}

void QtUi::definirTituloProgresso(const std::string& titulo) {
    if (janelaProgressoAberta()) {
        frmProgressoGeral_->definirTitulo(qtexto(titulo));
    }
}

void QtUi::definirRodapeProgresso(const std::string& rodape) {
    if (janelaProgressoAberta()) {
        frmProgressoGeral_->definirRodape(qtexto(rodape));
    }
}

Ui::MedidorProgresso QtUi::medidorProgresso() const {
    // Without an open window the caller gets a default gauge, not the last one shown.
    return janelaProgressoAberta() ? frmProgressoGeral_->medidor() : MedidorProgresso{};
}

void QtUi::exibirMedidorProgresso(const MedidorProgresso& medidor) {
    if (janelaProgressoAberta()) {
        frmProgressoGeral_->exibirMedidor(medidor);
    }
}

void QtUi::mostrarSobre(const std::string& textoVersao) {
    if (pedido_) {
        return;
    }
    // Held in janelasSobre_ and not on the stack, so the window object still exists after exec()
    // returns.
    janelasSobre_.push_back(std::make_unique<TfrmSobre>(qtexto(textoVersao)));
    janelasSobre_.back()->exec();
}

void QtUi::ligarMenuBandeja(bool ligado) {
    // Taking the menu off the icon leaves menu_ and its connections intact, so turning it on again
    // restores it.
    bandeja_.setContextMenu(ligado ? &menu_ : nullptr);
}

void QtUi::exibirMensagem(const std::string& texto, const std::string& titulo, Icone icone) {
    QMessageBox caixa;
    caixa.setIcon(iconeCaixa(icone));
    caixa.setWindowTitle(qtexto(titulo));
    caixa.setTextFormat(Qt::PlainText);
    caixa.setText(textoParaQt(texto));
    caixa.setStandardButtons(QMessageBox::Ok);
    caixa.setDefaultButton(QMessageBox::Ok);
    // Declared after caixa and so destroyed before it; the timer cannot outlive the box it closes.
    QTimer vigia;
    vigiarJanela(vigia, caixa, QMessageBox::Ok);
    caixa.exec();
}

// The box watch runs inside the window's own loop.
void QtUi::vigiarJanela(QTimer& vigia, QDialog& janela, int resultado) {
    const auto intervalo = intervaloVigiaCaixas();
    // An interval of zero or less switches the watch off: the timer is never started and the
    // window waits for the user.
    if (intervalo.count() <= 0) {
        return;
    }
    vigia.setInterval(intervalo);
    // janela and vigia are captured by reference, so both must live until the window's loop ends.
    // Passing janela as the context also drops the connection when it is destroyed.
    QObject::connect(&vigia, &QTimer::timeout, &janela, [this, &janela, &vigia, resultado] {
        if (caixaDeveFechar()) {
            // Stopped first so that no later tick calls done() again; done() then makes exec()
            // return resultado, as an accepted window would.
            vigia.stop();
            janela.done(resultado);
        }
    });
    vigia.start();
}

// --- department notice window ---

void QtUi::mostrarMensagem1(const std::string& texto) {
    if (pedido_) {
        return;
    }
    TfrmMensagem1 janela(textoParaQt(texto));
    janela.setWindowModality(Qt::ApplicationModal);
    // Left open by a user who went home, it must not outlive the ERP either.
    QTimer vigia;
    vigiarJanela(vigia, janela, QDialog::Accepted);
    janela.show();
    janela.raise();
    janela.activateWindow();
    janela.exec();
}

// The self-update notice: a fixed window without border icons at the top left corner.
void QtUi::mostrarAvisoAtualizacao(const std::string& texto) {
    // An earlier notice is closed first, so there is one at a time.
    fecharAvisoAtualizacao();
    auto janela = std::make_unique<QWidget>(nullptr, Qt::Dialog | Qt::CustomizeWindowHint |
                                                         Qt::WindowTitleHint |
                                                         Qt::MSWindowsFixedSizeDialogHint);
    janela->setObjectName(QStringLiteral("frmMensagemConfirmarGenerica"));
    janela->setWindowTitle(QStringLiteral("Aviso do Sistema"));
    janela->setFont(QFont(QStringLiteral("Tahoma"), 8));
    janela->move(0, 0);
    janela->setFixedSize(540, 80);
    PedirMoldura(*janela, BotoesMoldura::Nenhum);

    auto* rotulo = new QLabel(janela.get());
    rotulo->setObjectName(QStringLiteral("lblMensagem"));
    rotulo->setGeometry(8, 16, 517, 72);
    rotulo->setWordWrap(true);
    rotulo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    rotulo->setTextFormat(Qt::PlainText);
    rotulo->setText(textoParaQt(texto));

    janela->show();
    // This method runs no loop of its own, so the window and label are painted at once and pending
    // events handled before it returns. The notice then stays until fecharAvisoAtualizacao.
    janela->repaint();
    rotulo->repaint();
    avisoAtualizacao_ = std::move(janela);
    QCoreApplication::processEvents();
}

void QtUi::fecharAvisoAtualizacao() {
    if (avisoAtualizacao_) {
        avisoAtualizacao_->close();
        avisoAtualizacao_.reset();
    }
}

}  // namespace melkora::platform::qt
