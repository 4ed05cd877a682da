#include "platform/qt/FrmProgressoGeral.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "platform/qt/MolduraX11.h"

namespace melkora::platform::qt {

namespace {

constexpr qint64 kEsperaExposicaoMs = 2000;

QLabel* criarRotulo(const QString& texto, int topo, QWidget* pai) {
    auto* rotulo = new QLabel(texto, pai);
    rotulo->setGeometry(18, topo, 297, 13);
    rotulo->setTextFormat(Qt::PlainText);
    rotulo->setWordWrap(false);
    return rotulo;
}

}  // namespace

TfrmProgressoGeral::TfrmProgressoGeral()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint) {
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing it must never count as the last window of the program closing.
    setAttribute(Qt::WA_QuitOnClose, false);
    setObjectName(QStringLiteral("frmProgressoGeral"));
    setWindowTitle(QStringLiteral("frmProgressoGeral"));
    setFixedSize(330, 96);
    PedirMoldura(*this, BotoesMoldura::Fechar);

    QFont fonte(QStringLiteral("MS Sans Serif"));
    fonte.setStyleHint(QFont::SansSerif);
    fonte.setPointSize(8);
    setFont(fonte);

    lblTitulo = criarRotulo(QStringLiteral("lblTitulo"), 16, this);
    lblTitulo->setObjectName(QStringLiteral("lblTitulo"));

    ggProgresso = new QProgressBar(this);
    ggProgresso->setObjectName(QStringLiteral("ggProgresso"));
    ggProgresso->setGeometry(18, 38, 297, 20);
    ggProgresso->setOrientation(Qt::Horizontal);
    ggProgresso->setTextVisible(true);
    ggProgresso->setAlignment(Qt::AlignCenter);
    // The bar shows the percentage the gauge computed: a 0 to 100 scale never meets Qt's own
    // range rules, nor its busy look for an empty range.
    ggProgresso->setRange(0, 100);
    ggProgresso->setFormat(QStringLiteral("%p%"));
    ggProgresso->setValue(0);

    lblRodape = criarRotulo(QStringLiteral("lblRodape"), 72, this);
    lblRodape->setObjectName(QStringLiteral("lblRodape"));
}

void TfrmProgressoGeral::mostrar() {
    if (const QScreen* tela = QGuiApplication::primaryScreen()) {
        QRect area = geometry();
        area.moveCenter(tela->availableGeometry().center());
        move(area.topLeft());
    }
    show();
    raise();
    activateWindow();
    // The job that follows runs no window messages, and a window the windowing system has not
    // exposed yet takes no paint: wait for the exposure here, once, then paint it whole.
    QElapsedTimer espera;
    espera.start();
    while (!windowHandle()->isExposed() && espera.elapsed() < kEsperaExposicaoMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    }
    repaint();
}

void TfrmProgressoGeral::definirTitulo(const QString& titulo) {
    lblTitulo->setText(titulo);
    lblTitulo->repaint();
}

void TfrmProgressoGeral::definirRodape(const QString& rodape) {
    lblRodape->setText(rodape);
    lblRodape->repaint();
}

void TfrmProgressoGeral::exibirMedidor(const Ui::MedidorProgresso& medidor) {
    medidor_ = medidor;
    ggProgresso->setValue(medidor.percentual);
    ggProgresso->repaint();
}

void TfrmProgressoGeral::closeEvent(QCloseEvent* evento) {
    fechada_ = true;
    QWidget::closeEvent(evento);
}

}  // namespace melkora::platform::qt
