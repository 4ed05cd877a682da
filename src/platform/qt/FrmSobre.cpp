/*
 * Builds the About dialog at fixed coordinates, giving some items more room where the font in use
 * needs it. The constructor puts a placeholder in the version label and keeps the real text in
 * textoVersao_; each show event then runs FormShow, which copies it in. The button just closes the
 * window, and no delete-on-close attribute is set here, so the object survives and can be shown
 * again.
 */
#include "platform/qt/FrmSobre.h"

#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <utility>

#include "platform/qt/MolduraX11.h"
#include "platform/qt/QtUi.h"
#include "platform/qt/RotuloSombreado.h"

namespace melkora::platform::qt {

namespace {

constexpr int kLargura = 490;
constexpr int kAltura = 208;
// Left position plus width of bevel4_, 481; the message and the button are both fitted to this
// edge.
constexpr int kDireitaMoldura = 8 + 473;

// Designed for Tahoma and Arial; where they are missing, the metric twin of Arial keeps the
// text close to the designed widths.
QFont fonte(const QString& familia, int pixels, bool italico = false) {
    QFont f;
    f.setFamilies({familia, QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    f.setPixelSize(pixels);
    f.setItalic(italico);
    return f;
}

void definirCorTexto(QWidget& widget, const QColor& cor) {
    QPalette paleta = widget.palette();
    // Labels draw with WindowText and buttons with ButtonText, so both roles are set to make the
    // colour work on either.
    paleta.setColor(QPalette::WindowText, cor);
    paleta.setColor(QPalette::ButtonText, cor);
    widget.setPalette(paleta);
}

}  // namespace

TfrmSobre::TfrmSobre(QString textoVersao, QWidget* pai)
    : QDialog(pai, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                       Qt::MSWindowsFixedSizeDialogHint),
      textoVersao_(std::move(textoVersao)) {
    // Has to come before the ":/" images are loaded below; unregistered, they would give an empty
    // picture and icon.
    registrarRecursos();
    setWindowTitle(QStringLiteral("melkora Assistente"));
    setFont(fonte(QStringLiteral("Tahoma"), 13));
    setFixedSize(kLargura, kAltura);
    setModal(true);

    bevel4_ = new QFrame(this);
    bevel4_->setObjectName(QStringLiteral("Bevel4"));
    bevel4_->setFrameStyle(QFrame::Box | QFrame::Sunken);
    bevel4_->setGeometry(8, 11, 473, 158);

    image1_ = new QLabel(this);
    image1_->setObjectName(QStringLiteral("Image1"));
    image1_->setGeometry(12, 14, 131, 152);
    image1_->setAlignment(Qt::AlignCenter);
    image1_->setScaledContents(true);
    image1_->setPixmap(QPixmap(QStringLiteral(":/icones/sobre.png")));

    rxLabel1_ = new RotuloSombreado(QStringLiteral("melkora Assistente"), this);
    rxLabel1_->setObjectName(QStringLiteral("RxLabel1"));
    rxLabel1_->setFont(fonte(QStringLiteral("Arial"), 24, true));
    definirCorTexto(*rxLabel1_, Qt::blue);
    const QSize titulo = rxLabel1_->sizeHint();
    // The designed 195 x 39 is the minimum; a wider or taller font enlarges the label instead of
    // being cut.
    rxLabel1_->setGeometry(172, 15, std::max(195, titulo.width()), std::max(39, titulo.height()));

    // The design-time text; FormShow puts the version line in.
    lblVersao_ = new QLabel(QStringLiteral("Versão:"), this);
    lblVersao_->setObjectName(QStringLiteral("lblVersao"));
    lblVersao_->setTextFormat(Qt::PlainText);
    lblVersao_->setFont(fonte(QStringLiteral("Arial"), 15));
    definirCorTexto(*lblVersao_, Qt::black);
    lblVersao_->move(172, 74);
    lblVersao_->adjustSize();

    lblMensagem_ =
        new QLabel(QStringLiteral("O seu assistente pessoal do sistema melkora Zazivid"), this);
    lblMensagem_->setObjectName(QStringLiteral("lblMensagem"));
    lblMensagem_->setWordWrap(true);
    // A font a little wider than the designed one may use the frame's room up to its edge;
    // wider still, the text wraps to a second line instead of being cut.
    const int larguraTexto =
        lblMensagem_->fontMetrics().horizontalAdvance(lblMensagem_->text()) + 1;
    // The upper limit is 481 - 4 - 164 = 313. A text 280 wide gets 299, one of 305 gets 305, and
    // one of 340 gets 313 and wraps, for which heightForWidth then supplies the height.
    const int larguraMensagem = std::clamp(larguraTexto, 299, kDireitaMoldura - 4 - 164);
    lblMensagem_->setGeometry(164, 125, larguraMensagem,
                              std::max(16, lblMensagem_->heightForWidth(larguraMensagem)));

    btnFechar_ = new QPushButton(QStringLiteral("&Minimizar"), this);
    btnFechar_->setObjectName(QStringLiteral("btnFechar"));
    btnFechar_->setIcon(QIcon(QStringLiteral(":/icones/melkora-16.png")));
    const int larguraBotao = std::max(75, btnFechar_->sizeHint().width());
    // The button grows to the left from the frame's edge: 75 wide it starts at 406, 90 wide at
    // 391.
    btnFechar_->setGeometry(kDireitaMoldura - larguraBotao, 175, larguraBotao, 27);
    btnFechar_->setDefault(true);
    connect(btnFechar_, &QPushButton::clicked, this, &TfrmSobre::btnFecharClick);

    if (const QScreen* tela = QGuiApplication::primaryScreen()) {
        move(tela->availableGeometry().center() - rect().center());
    }
    PedirMoldura(*this, BotoesMoldura::Fechar);
}

void TfrmSobre::showEvent(QShowEvent* evento) {
    // A show event also comes when the window system restores a minimised window; FormShow then
    // sets the same text again.
    QDialog::showEvent(evento);
    FormShow();
}

// Hides the window; its owner keeps it.
void TfrmSobre::btnFecharClick() {
    close();
}

void TfrmSobre::FormShow() {
    lblVersao_->setText(textoVersao_);
    // The label was sized for the placeholder, so without this a longer version text would be cut.
    lblVersao_->adjustSize();
    lblVersao_->repaint();
}

}  // namespace melkora::platform::qt
