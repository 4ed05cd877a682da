/*
 * Shows the update notice through QtUi, checks the window and its label while it is open, then
 * closes it twice. The notice does not block, so the test goes straight on after showing it and
 * needs no timer or event loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include "platform/qt/QtUi.h"

namespace melkora::platform::qt {
namespace {

TEST(AvisoAtualizacao, NonModalFixedWindowAtTheTopLeftUntilClosed) {
    QtUi ui;
    ui.mostrarAvisoAtualizacao(
        "AVISO: Existe uma nova versão do aplicativo melkoraAssistente. A atualização será feita "
        "automaticamente. Aguarde...");
    // The QPointer becomes null when the window is destroyed, so the check after closing tells a
    // destroyed window from one that is merely hidden.
    QPointer<QWidget> janela = ui.avisoAtualizacao();
    ASSERT_TRUE(janela);
    EXPECT_TRUE(janela->isVisible());
    EXPECT_FALSE(janela->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(janela->objectName(), "frmMensagemConfirmarGenerica");
    EXPECT_EQ(janela->windowTitle(), "Aviso do Sistema");
    EXPECT_EQ(janela->pos(), QPoint(0, 0));
    EXPECT_EQ(janela->size(), QSize(540, 80));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(janela->minimumSize(), janela->maximumSize());
    const Qt::WindowFlags flags = janela->windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    EXPECT_EQ(janela->font().family(), "Tahoma");
    EXPECT_EQ(janela->font().pointSize(), 8);

    auto* rotulo = janela->findChild<QLabel*>("lblMensagem");
    ASSERT_NE(rotulo, nullptr);
    EXPECT_EQ(rotulo->geometry(), QRect(8, 16, 517, 72));
    EXPECT_TRUE(rotulo->wordWrap());
    // As plain text, any markup in the message would be shown as written.
    EXPECT_EQ(rotulo->textFormat(), Qt::PlainText);
    EXPECT_EQ(rotulo->text().toStdString(),
              "AVISO: Existe uma nova versão do aplicativo melkoraAssistente. A atualização será "
              "feita automaticamente. Aguarde...");

    ui.fecharAvisoAtualizacao();
    // No events are processed in between, so closing must destroy the window before it returns.
    EXPECT_TRUE(janela.isNull());
    EXPECT_EQ(ui.avisoAtualizacao(), nullptr);
    ui.fecharAvisoAtualizacao();  // nothing left to close
}

}  // namespace
}  // namespace melkora::platform::qt
