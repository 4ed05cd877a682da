/*
 * Drives the progress window through the userdata functions, which take the Ui, and checks the
 * widgets that QtUi then holds. The path runs from MostrarProgresso, which creates the window,
 * through DefinirProgresso and AvancarProgresso, which change texts and gauge, to FecharProgresso.
 * Closing hides the window at once but frees it later, so the tests call liberarFechadas before
 * they expect it to be gone. A paint counter shows that changes reach the screen without an event
 * loop.
 */
#include "platform/qt/FrmProgressoGeral.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <cstdlib>
#include <map>

#include "platform/qt/QtUi.h"
#include "userdata/ProgressoGeral.h"

namespace melkora::platform::qt {
namespace {

using Estado = Ui::MedidorProgresso;

// Counts the paint events each watched widget receives.
class ContadorPinturas : public QObject {
public:
    // Sets the count to zero, so paints from before this call are not included. The filter does
    // not own the widget.
    void vigiar(QWidget* widget) {
        widget->installEventFilter(this);
        pinturas[widget] = 0;
    }
    std::map<QObject*, int> pinturas;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() == QEvent::Paint) {
            ++pinturas[objeto];
        }
        // Returning false lets the event go on, so the widget still paints itself and counting
        // changes nothing.
        return false;
    }
};

// Deletes the objects waiting on deleteLater. Deferred deletes are asked for by type because
// processEvents alone does not deliver those posted outside a running event loop.
void liberarFechadas() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class JanelaProgresso : public ::testing::Test {
protected:
    // Runs while `ui` is still alive, and also after a failed ASSERT, so no window is left over
    // for the next test.
    void TearDown() override {
        ui.fecharJanelaProgresso();
        liberarFechadas();
    }

    QtUi ui;
};

TEST_F(JanelaProgresso, LayoutAsDesigned) {
    userdata::MostrarProgresso(ui);
    TfrmProgressoGeral* frm = ui.frmProgressoGeral();
    ASSERT_NE(frm, nullptr);

    EXPECT_TRUE(frm->isVisible());
    EXPECT_FALSE(frm->isModal());
    EXPECT_TRUE(frm->isWindow());
    EXPECT_EQ(frm->parentWidget(), nullptr);
    EXPECT_EQ(frm->size(), QSize(330, 96));
    EXPECT_EQ(frm->minimumSize(), frm->maximumSize());
    const Qt::WindowFlags flags = frm->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(frm->font().pointSize(), 8);
    EXPECT_EQ(frm->windowTitle(), "frmProgressoGeral");

    EXPECT_EQ(frm->lblTitulo->geometry(), QRect(18, 16, 297, 13));
    EXPECT_EQ(frm->lblTitulo->text(), "lblTitulo");
    EXPECT_EQ(frm->ggProgresso->geometry(), QRect(18, 38, 297, 20));
    EXPECT_EQ(frm->ggProgresso->orientation(), Qt::Horizontal);
    EXPECT_TRUE(frm->ggProgresso->isTextVisible());
    EXPECT_EQ(frm->ggProgresso->text(), "0%");
    EXPECT_EQ(frm->lblRodape->geometry(), QRect(18, 72, 297, 13));
    EXPECT_EQ(frm->lblRodape->text(), "lblRodape");
    // The fields are minimum, maximum, position and percentage, as the state after one step of a 0
    // to 1 range, {0, 1, 1, 100}, also shows.
    EXPECT_EQ(ui.medidorProgresso(), (Estado{0, 100, 0, 0}));

    const QRect tela = QGuiApplication::primaryScreen()->availableGeometry();
    // geometry() leaves out the window frame and centers are whole pixels, so a few pixels of
    // difference are accepted.
    const QPoint desvio = frm->geometry().center() - tela.center();
    EXPECT_LE(std::abs(desvio.x()), 3) << desvio.x();
    EXPECT_LE(std::abs(desvio.y()), 3) << desvio.y();
}

TEST_F(JanelaProgresso, EveryChangeIsPaintedWithoutRunningWindowMessages) {
    userdata::MostrarProgresso(ui);
    TfrmProgressoGeral* frm = ui.frmProgressoGeral();
    ASSERT_NE(frm, nullptr);
    QCoreApplication::processEvents();  // the first show is done; from here on no messages run

    // Installed after the first show has been painted, so the counts below come from the calls
    // under test alone.
    ContadorPinturas contador;
    contador.vigiar(frm->lblTitulo);
    contador.vigiar(frm->lblRodape);
    contador.vigiar(frm->ggProgresso);

    userdata::DefinirProgresso(ui, "Aguarde ...", "Atualizando tabela de produtos do usuário ana",
                               "Aguarde o processamento...", 0, 1);
    EXPECT_EQ(frm->windowTitle(), "Aguarde ...");
    EXPECT_EQ(frm->lblTitulo->text(), "Atualizando tabela de produtos do usuário ana");
    EXPECT_EQ(frm->lblRodape->text(), "Aguarde o processamento...");
    EXPECT_EQ(frm->ggProgresso->text(), "0%");
    EXPECT_GE(contador.pinturas[frm->lblTitulo], 1);
    EXPECT_GE(contador.pinturas[frm->lblRodape], 1);
    EXPECT_GE(contador.pinturas[frm->ggProgresso], 2);  // zeroed, then the new range

    // The gauge has already been painted by now, so the step must raise the count beyond this
    // value instead of merely finding it above zero.
    const int antes = contador.pinturas[frm->ggProgresso];
    userdata::AvancarProgresso(ui);
    EXPECT_GT(contador.pinturas[frm->ggProgresso], antes);
    EXPECT_EQ(frm->ggProgresso->text(), "100%");
    EXPECT_EQ(ui.medidorProgresso(), (Estado{0, 1, 1, 100}));

    userdata::AvancarProgresso(ui);  // at the maximum it stays there
    EXPECT_EQ(frm->ggProgresso->text(), "100%");
}

TEST_F(JanelaProgresso, GaugeShowsThePercentageOfAnyRange) {
    userdata::MostrarProgresso(ui);
    TfrmProgressoGeral* frm = ui.frmProgressoGeral();
    // Fifty steps in a range of 100 give 50%. Each later DefinirProgresso starts again from its
    // own minimum, so no progress is carried over.
    userdata::DefinirProgresso(ui, "", "", "", 0, 100);
    for (int i = 0; i < 50; ++i) {
        userdata::AvancarProgresso(ui);
    }
    EXPECT_EQ(frm->ggProgresso->text(), "50%");
    userdata::DefinirProgresso(ui, "", "", "", 0, 1);
    EXPECT_EQ(frm->ggProgresso->text(), "0%");
    // One step moves the position from 10 to 11, which is (11 - 10) / (13 - 10) = 33.3%, shown as
    // 33%. The minimum has to be subtracted first.
    userdata::DefinirProgresso(ui, "", "", "", 10, 13);
    userdata::AvancarProgresso(ui);
    EXPECT_EQ(frm->ggProgresso->text(), "33%");
    // An empty range has a width of zero, so the percentage cannot come from a division and 0% is
    // expected.
    userdata::DefinirProgresso(ui, "", "", "", 0, 0);
    EXPECT_EQ(frm->ggProgresso->text(), "0%");
}

TEST_F(JanelaProgresso, CloseDestroysTheWindowAndNeverEndsTheProgram) {
    // Even with the last-window rule on, the progress window does not count.
    QApplication::setQuitOnLastWindowClosed(true);
    // Counts the signal that would end the program under this rule. It must still be zero after
    // both windows have closed.
    int ultimaJanela = 0;
    const auto conexao = QObject::connect(qApp, &QGuiApplication::lastWindowClosed,
                                          [&ultimaJanela] { ++ultimaJanela; });

    userdata::FecharProgresso(ui);  // no window: nothing happens
    userdata::MostrarProgresso(ui);
    QPointer<TfrmProgressoGeral> primeira = ui.frmProgressoGeral();
    userdata::DefinirProgresso(ui, "Aguarde ...", "t", "r", 0, 1);
    userdata::AvancarProgresso(ui);

    userdata::FecharProgresso(ui);
    EXPECT_FALSE(ui.janelaProgressoAberta());
    // The window is hidden but not yet deleted, so it can still be examined. QtUi has let go of it
    // already.
    ASSERT_TRUE(primeira);
    EXPECT_FALSE(primeira->isVisible());
    userdata::FecharProgresso(ui);  // twice: nothing happens
    liberarFechadas();
    EXPECT_FALSE(primeira);  // released once its close processing finished

    userdata::MostrarProgresso(ui);
    TfrmProgressoGeral* segunda = ui.frmProgressoGeral();
    ASSERT_NE(segunda, nullptr);
    EXPECT_TRUE(segunda->isVisible());
    // The second window starts with the designed texts and 0%, so nothing set on the first one is
    // kept.
    EXPECT_EQ(segunda->windowTitle(), "frmProgressoGeral");
    EXPECT_EQ(segunda->lblTitulo->text(), "lblTitulo");
    EXPECT_EQ(segunda->ggProgresso->text(), "0%");

    // The close button: the job that drives the window goes on without it.
    segunda->close();
    // From liberarFechadas on `segunda` points to a deleted window and must not be used, so the
    // checks go through `ui`.
    QCoreApplication::processEvents();
    liberarFechadas();
    EXPECT_FALSE(ui.janelaProgressoAberta());
    EXPECT_NO_THROW(userdata::DefinirProgresso(ui, "a", "b", "c", 0, 1));
    EXPECT_NO_THROW(userdata::AvancarProgresso(ui));
    EXPECT_NO_THROW(userdata::FecharProgresso(ui));

    EXPECT_EQ(ultimaJanela, 0);
    QObject::disconnect(conexao);
    // The setting belongs to the whole application, so it is turned off again for the tests that
    // follow in the same process.
    QApplication::setQuitOnLastWindowClosed(false);
}

TEST_F(JanelaProgresso, ShowingAgainReplacesAWindowStillOpen) {
    userdata::MostrarProgresso(ui);
    QPointer<TfrmProgressoGeral> primeira = ui.frmProgressoGeral();
    userdata::MostrarProgresso(ui);
    // While the old window exists the new one cannot take its address, and once deleted `primeira`
    // is null, so a difference here does mean a new window.
    EXPECT_NE(ui.frmProgressoGeral(), primeira.data());
    liberarFechadas();
    EXPECT_FALSE(primeira);
    EXPECT_TRUE(ui.janelaProgressoAberta());
}

}  // namespace
}  // namespace melkora::platform::qt
