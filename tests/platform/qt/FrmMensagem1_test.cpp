#include "platform/qt/FrmMensagem1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/qt/QtUi.h"

namespace melkora::platform::qt {
namespace {

using namespace std::chrono_literals;

const std::string kTexto =
    "Olá, ana.\r\rExistem novas operações comerciais pendentes em seu Depto.\rPara mais "
    "informações use a opção Consultar PENDÊNCIAS do meu Depto, do menu rápido do sistema.";

// Runs `acao` on the notice window once it is shown by the modal loop; the window is closed
// after a time limit so that a failure never hangs the test.
void QuandoAberta(const std::function<void(TfrmMensagem1&)>& acao) {
    auto* timer = new QTimer;
    auto* relogio = new QElapsedTimer;
    relogio->start();
    auto feito = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, [=] {
        for (QWidget* janela : QApplication::topLevelWidgets()) {
            auto* frm = qobject_cast<TfrmMensagem1*>(janela);
            if (frm == nullptr || !frm->isVisible()) {
                continue;
            }
            if (!*feito) {
                *feito = true;
                acao(*frm);
            } else if (relogio->elapsed() > 5000) {
                frm->accept();
            }
            return;
        }
        if (*feito) {
            timer->stop();
            timer->deleteLater();
            delete relogio;
        }
    });
    timer->start(10);
}

TEST(FrmMensagem1, LayoutAndTitleBarWithoutCloseBox) {
    TfrmMensagem1 frm(textoParaQt(kTexto));
    EXPECT_EQ(frm.windowTitle(), "melkora Assistente");
    EXPECT_EQ(frm.size(), QSize(539, 245));
    EXPECT_EQ(frm.minimumSize(), frm.maximumSize());
    EXPECT_FALSE(frm.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(frm.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(frm.windowFlags() & Qt::WindowMinMaxButtonsHint);
    EXPECT_EQ(frm.lblMensagem().geometry(), QRect(8, 8, 513, 169));
    EXPECT_TRUE(frm.lblMensagem().wordWrap());
    EXPECT_EQ(frm.lblMensagem().textFormat(), Qt::PlainText);
    EXPECT_EQ(frm.lblMensagem().text(),
              "Olá, ana.\n\nExistem novas operações comerciais pendentes em seu Depto.\nPara mais "
              "informações use a opção Consultar PENDÊNCIAS do meu Depto, do menu rápido do "
              "sistema.");
    EXPECT_EQ(frm.lblMensagem().font().pixelSize(), 13);
    EXPECT_EQ(frm.button1().text(), "OK");
    EXPECT_EQ(frm.button1().geometry(), QRect(440, 210, 90, 25));
}

TEST(FrmMensagem1, ShownModallyUntilOkAndEscapeDoesNotCloseIt) {
    QtUi ui;
    bool modal = false;
    bool abertaAposEsc = false;
    QuandoAberta([&](TfrmMensagem1& frm) {
        modal = frm.isModal() || frm.windowModality() != Qt::NonModal;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&frm, &esc);
        abertaAposEsc = frm.isVisible();
        frm.button1().click();
    });
    QElapsedTimer relogio;
    relogio.start();
    ui.mostrarMensagem1(kTexto);

    EXPECT_TRUE(modal);
    EXPECT_TRUE(abertaAposEsc);
    EXPECT_LT(relogio.elapsed(), 5000);  // closed by OK, not by the time limit
    // The window is gone once it returns.
    for (QWidget* janela : QApplication::topLevelWidgets()) {
        EXPECT_EQ(qobject_cast<TfrmMensagem1*>(janela), nullptr);
    }
}

// The box watch covers the notice window too: while it is open the check runs at the watch's
// period and, once it says so, the window closes as its OK button would. Cleared, the window
// waits for its OK button again.
TEST(FrmMensagem1, TheBoxWatchClosesTheOpenWindow) {
    QtUi ui;
    int verificacoes = 0;
    bool abertaNaVerificacao = false;
    ui.vigiarCaixas(20ms, [&] {
        for (QWidget* janela : QApplication::topLevelWidgets()) {
            auto* frm = qobject_cast<TfrmMensagem1*>(janela);
            if (frm != nullptr && frm->isVisible() && frm->windowModality() != Qt::NonModal) {
                abertaNaVerificacao = true;
            }
        }
        return ++verificacoes == 3;
    });
    // Without the watch the window would wait for this time limit.
    QuandoAberta([](TfrmMensagem1&) {});
    QElapsedTimer relogio;
    relogio.start();
    ui.mostrarMensagem1(kTexto);
    EXPECT_EQ(verificacoes, 3);
    EXPECT_TRUE(abertaNaVerificacao);
    EXPECT_LT(relogio.elapsed(), 2500);
    EXPECT_FALSE(ui.encerramentoPedido());
    for (QWidget* janela : QApplication::topLevelWidgets()) {
        auto* frm = qobject_cast<TfrmMensagem1*>(janela);
        EXPECT_TRUE(frm == nullptr || !frm->isVisible());
    }

    ui.vigiarCaixas(20ms, nullptr);
    bool clicado = false;
    QuandoAberta([&](TfrmMensagem1& frm) {
        clicado = true;
        frm.button1().click();
    });
    ui.mostrarMensagem1(kTexto);
    EXPECT_TRUE(clicado);
    EXPECT_EQ(verificacoes, 3);
}

}  // namespace
}  // namespace melkora::platform::qt
