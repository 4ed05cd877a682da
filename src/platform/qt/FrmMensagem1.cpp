/*
 * Lays out a fixed-size notice dialog with one wrapped text label and an OK button that accepts
 * it. The constructor settles size, texts and position before it asks for the window frame, and
 * keyPressEvent filters the keys before QDialog sees them.
 */
#include "platform/qt/FrmMensagem1.h"

#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "platform/qt/MolduraX11.h"

namespace melkora::platform::qt {

namespace {

QFont tahoma(int pixels) {
    QFont fonte(QStringLiteral("Tahoma"));
    fonte.setPixelSize(pixels);
    return fonte;
}

}  // namespace

TfrmMensagem1::TfrmMensagem1(const QString& mensagem, QWidget* pai)
    : QDialog(pai, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::MSWindowsFixedSizeDialogHint),
      lblMensagem_(new QLabel(this)),
      button1_(new QPushButton(QStringLiteral("OK"), this)) {
    setObjectName(QStringLiteral("frmMensagem1"));
    setWindowTitle(QStringLiteral("melkora Assistente"));
    setFont(tahoma(11));
    setFixedSize(539, 245);

    lblMensagem_->setObjectName(QStringLiteral("lblMensagem"));
    lblMensagem_->setGeometry(8, 8, 513, 169);
    lblMensagem_->setFont(tahoma(13));
    lblMensagem_->setWordWrap(true);
    lblMensagem_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Keeps Qt from treating the message as markup.
    lblMensagem_->setTextFormat(Qt::PlainText);
    lblMensagem_->setText(mensagem);

    button1_->setObjectName(QStringLiteral("Button1"));
    button1_->setGeometry(440, 210, 90, 25);
    button1_->setDefault(true);
    connect(button1_, &QPushButton::clicked, this, &QDialog::accept);

    if (const QScreen* tela = QGuiApplication::primaryScreen()) {
        // On a 1920 x 1040 area at the origin the centres are (959, 519) and (269, 122), so the
        // window goes to (690, 397).
        move(tela->availableGeometry().center() - rect().center());
    }
    PedirMoldura(*this, BotoesMoldura::Nenhum);
}

void TfrmMensagem1::keyPressEvent(QKeyEvent* evento) {
    // QDialog::keyPressEvent calls reject() on Escape, so that key must not get there.
    if (evento->key() == Qt::Key_Escape) {
        evento->ignore();
        return;
    }
    QDialog::keyPressEvent(evento);
}

}  // namespace melkora::platform::qt
