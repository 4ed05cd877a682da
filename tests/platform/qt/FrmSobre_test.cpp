/*
 * Checks the About window at three levels: its fixed layout and texts, the pixels its title label
 * paints, and its life when QtUi opens it. The first tests build TfrmSobre directly, find its
 * children by object name and compare rectangles, showing it off screen where the version text or
 * the painting matters. The QtUi test goes through mostrarSobre, which holds the caller until the
 * window closes, so a timer in FechadorSobre must already be running to look at the window and
 * press its button. An application object has to exist before the tests run.
 */
#include "platform/qt/FrmSobre.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "platform/qt/QtUi.h"
#include "platform/qt/RotuloSombreado.h"

namespace melkora::platform::qt {
namespace {

// The QtUi test passes the same words again as a plain literal and compares the label with this
// constant, so the two must be changed together.
const QString kVersao = QStringLiteral("Versão: 14/12/2026 14:05");

// An unknown name gives an empty rectangle, so a renamed child shows up as a failed comparison and
// not as a crash. The rectangle is in the coordinates of the child's parent, which makes two
// results comparable when both children have the same parent.
QRect geometria(const TfrmSobre& janela, const char* nome) {
    const auto* filho = janela.findChild<QWidget*>(QString::fromLatin1(nome));
    return filho != nullptr ? filho->geometry() : QRect();
}

TEST(TfrmSobre, WindowLayoutAsDesigned) {
    TfrmSobre janela(kVersao);
    EXPECT_EQ(janela.windowTitle(), QStringLiteral("melkora Assistente"));
    EXPECT_EQ(janela.size(), QSize(490, 208));
    // Equal limits mean that the user can't resize the window.
    EXPECT_EQ(janela.minimumSize(), janela.maximumSize());
    EXPECT_TRUE(janela.isModal());
    const Qt::WindowFlags flags = janela.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint));

    EXPECT_EQ(geometria(janela, "Bevel4"), QRect(8, 11, 473, 158));
    EXPECT_EQ(geometria(janela, "Image1"), QRect(12, 14, 131, 152));
    // For the texts just the corner is fixed; their size depends on the font in use.
    EXPECT_EQ(geometria(janela, "RxLabel1").topLeft(), QPoint(172, 15));
    EXPECT_EQ(geometria(janela, "lblVersao").topLeft(), QPoint(172, 74));
    EXPECT_EQ(geometria(janela, "lblMensagem").topLeft(), QPoint(164, 125));
    const QRect botao = geometria(janela, "btnFechar");
    // QRect::right() is left + width - 1. The frame ends at 8 + 473 - 1 = 480, so the button lines
    // up with it, and a wider caption makes the button grow to the left.
    EXPECT_EQ(botao.right(), 480);
    EXPECT_EQ(botao.top(), 175);
    EXPECT_EQ(botao.height(), 27);
    EXPECT_GE(botao.width(), 75);

    const auto* imagem = janela.findChild<QLabel*>(QStringLiteral("Image1"));
    ASSERT_NE(imagem, nullptr);
    EXPECT_FALSE(imagem->pixmap().isNull());

    EXPECT_EQ(janela.RxLabel1().texto(), QStringLiteral("melkora Assistente"));
    EXPECT_TRUE(janela.RxLabel1().font().italic());
    // pixelSize() returns -1 for a font set in points, so this also demands a size that doesn't
    // change with the screen's resolution.
    EXPECT_EQ(janela.RxLabel1().font().pixelSize(), 24);
    EXPECT_EQ(janela.RxLabel1().palette().color(QPalette::WindowText), QColor(Qt::blue));
    const QPoint sombra = janela.RxLabel1().deslocamentoSombra();
    EXPECT_GT(sombra.x(), 0);  // right
    EXPECT_GT(sombra.y(), 0);  // and below
    EXPECT_EQ(janela.lblVersao().font().pixelSize(), 15);
    EXPECT_EQ(janela.lblMensagem().text(),
              QStringLiteral("O seu assistente pessoal do sistema melkora Zazivid"));
    EXPECT_EQ(janela.lblMensagem().font().pixelSize(), 13);
    EXPECT_EQ(janela.btnFechar().text(), QStringLiteral("&Minimizar"));
    EXPECT_FALSE(janela.btnFechar().icon().isNull());
}

// Whatever font stands in for the designed ones, no text is cut and nothing overlaps.
TEST(TfrmSobre, TextsFitAndDoNotOverlap) {
    for (const QString& versao : {kVersao, QStringLiteral("Versão: 12/14/2026 02:05:37"),
                                  QStringLiteral("Versão: 2026年12月14日 14時05分")}) {
        SCOPED_TRACE(versao.toStdString());
        TfrmSobre janela(versao);
        // With this attribute show() still runs the show event and the layout but puts nothing on
        // the screen. The measuring must come after show(), because the version text is written
        // then.
        janela.setAttribute(Qt::WA_DontShowOnScreen);
        janela.show();

        // Two pixels less on each side keep the texts off the frame's border: (8, 11, 473x158)
        // becomes (10, 13, 469x154).
        const QRect moldura = geometria(janela, "Bevel4").adjusted(2, 2, -2, -2);
        const QRect titulo = geometria(janela, "RxLabel1");
        const QRect rotuloVersao = geometria(janela, "lblVersao");
        const QRect mensagem = geometria(janela, "lblMensagem");
        const QRect imagem = geometria(janela, "Image1");
        const QRect botao = geometria(janela, "btnFechar");

        EXPECT_GE(titulo.width(), janela.RxLabel1().sizeHint().width());
        EXPECT_GE(titulo.height(), janela.RxLabel1().sizeHint().height());
        EXPECT_GE(rotuloVersao.width(), janela.lblVersao().sizeHint().width());
        EXPECT_GE(rotuloVersao.height(), janela.lblVersao().sizeHint().height());
        // Wrapping trades width for height, so the message is measured at the width it really has.
        EXPECT_GE(mensagem.height(), janela.lblMensagem().heightForWidth(mensagem.width()));
        EXPECT_GE(botao.width(), janela.btnFechar().sizeHint().width());

        for (const QRect& r : {titulo, rotuloVersao, mensagem, imagem}) {
            EXPECT_TRUE(moldura.contains(r))
                << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        }
        EXPECT_TRUE(janela.rect().contains(botao));
        EXPECT_FALSE(botao.intersects(moldura));
        const QRect caixas[] = {titulo, rotuloVersao, mensagem, imagem};
        // Starting j at i + 1 compares each pair once and no box with itself: four boxes give six
        // pairs.
        for (std::size_t i = 0; i < std::size(caixas); ++i) {
            for (std::size_t j = i + 1; j < std::size(caixas); ++j) {
                EXPECT_FALSE(caixas[i].intersects(caixas[j])) << i << " " << j;
            }
        }
    }
}

TEST(TfrmSobre, VersionLineWrittenWhenShownAndCloseOnlyHides) {
    TfrmSobre janela(kVersao);
    EXPECT_EQ(janela.lblVersao().text(), QStringLiteral("Versão:"));
    janela.setAttribute(Qt::WA_DontShowOnScreen);
    janela.show();
    EXPECT_EQ(janela.lblVersao().text(), kVersao);

    // The pointer turns null if the window is destroyed, which makes a deletion on close visible.
    QPointer<TfrmSobre> guarda(&janela);
    const_cast<QPushButton&>(janela.btnFechar()).click();
    EXPECT_FALSE(janela.isVisible());
    // A deferred deletion waits for the event loop, so it is forced here; otherwise the next check
    // would pass too early.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guarda.isNull());

    janela.show();  // shown again: the line is written again
    EXPECT_EQ(janela.lblVersao().text(), kVersao);
    janela.close();
}

// The shadow is the title's text again, in grey, to the right of and below the blue text.
TEST(RotuloSombreado, ShadowDrawnRightAndBelowTheText) {
    TfrmSobre janela(kVersao);
    janela.setAttribute(Qt::WA_DontShowOnScreen);
    janela.show();
    auto& titulo = const_cast<RotuloSombreado&>(janela.RxLabel1());
    const QImage imagem = titulo.grab().toImage();
    ASSERT_FALSE(imagem.isNull());

    // Both rectangles start empty and grow by one pixel at a time into bounding boxes. Pixels at
    // (3, 2) and (5, 7) would give the box (3, 2, 3x6).
    QRect azul;
    QRect cinza;
    for (int y = 0; y < imagem.height(); ++y) {
        for (int x = 0; x < imagem.width(); ++x) {
            const QColor c = imagem.pixelColor(x, y);
            // The blue test takes near-pure blue; the grey test wants three almost equal channels
            // between 101 and 149, such as (128, 128, 128). Blended edge pixels that fit neither
            // are skipped.
            if (c.blue() > 200 && c.red() < 60 && c.green() < 60) {
                azul |= QRect(x, y, 1, 1);
            } else if (std::abs(c.red() - c.blue()) < 8 && std::abs(c.red() - c.green()) < 8 &&
                       c.red() > 100 && c.red() < 150) {
                cinza |= QRect(x, y, 1, 1);
            }
        }
    }
    ASSERT_FALSE(azul.isEmpty());
    ASSERT_FALSE(cinza.isEmpty());
    const QPoint deslocamento = titulo.deslocamentoSombra();
    // Anti-aliased edges may move the measured boxes by a pixel.
    EXPECT_GT(cinza.right(), azul.right());
    // The right and bottom edges are compared because the blue text can cover the shadow's left
    // and top parts.
    EXPECT_GT(cinza.bottom(), azul.bottom());
    EXPECT_NEAR(cinza.right() - azul.right(), deslocamento.x(), 1);
    EXPECT_NEAR(cinza.bottom() - azul.bottom(), deslocamento.y(), 1);
    EXPECT_TRUE(QRect(QPoint(0, 0), imagem.size()).contains(cinza));
}

// Closes each About window that becomes the modal window with its "&Minimizar" button.
class FechadorSobre {
public:
    explicit FechadorSobre(std::function<void(TfrmSobre&)> aoVer) : aoVer_(std::move(aoVer)) {
        // The connection ends with timer_, its sender and a member of this object, so the captured
        // pointer is valid whenever the lambda runs.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* janela = qobject_cast<TfrmSobre*>(QApplication::activeModalWidget());
            // The cast gives null when no modal window is open or when it is of another type, and
            // the timer simply tries again 10 ms later.
            if (janela != nullptr && janela->isVisible()) {
                aoVer_(*janela);
                const_cast<QPushButton&>(janela->btnFechar()).click();
            }
        });
        timer_.start(10);
    }

private:
    QTimer timer_;
    std::function<void(TfrmSobre&)> aoVer_;
};

TEST(QtUiSobre, EachOpeningIsANewModalWindowKeptUntilTheEnd) {
    // Declared outside the block so that the pointers outlive ui and can show what its destructor
    // released.
    std::vector<QPointer<TfrmSobre>> vistas;
    std::vector<QString> versoes;
    {
        QtUi ui;
        FechadorSobre fechador([&](TfrmSobre& janela) {
            vistas.emplace_back(&janela);
            versoes.push_back(janela.lblVersao().text());
            EXPECT_TRUE(janela.isModal());
        });
        ui.mostrarSobre("Versão: 14/12/2026 14:05");
        ui.mostrarSobre("Versão: 14/12/2026 14:05");

        // Two entries in vistas also prove that both calls waited: had they returned at once, the
        // timer would not have run yet.
        ASSERT_EQ(ui.janelasSobre().size(), 2u);
        ASSERT_EQ(vistas.size(), 2u);
        EXPECT_EQ(vistas[0].data(), ui.janelasSobre()[0].get());
        EXPECT_EQ(vistas[1].data(), ui.janelasSobre()[1].get());
        EXPECT_NE(vistas[0].data(), vistas[1].data());
        EXPECT_EQ(versoes, (std::vector<QString>{kVersao, kVersao}));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const auto& janela : vistas) {
            ASSERT_FALSE(janela.isNull());
            EXPECT_FALSE(janela->isVisible());
        }
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    // Released with the user interface, at the program's end.
    for (const auto& janela : vistas) {
        EXPECT_TRUE(janela.isNull());
    }
}

TEST(QtUiSobre, MenuPopsUpOnlyWhileSwitchedOn) {
    QtUi ui;
    // A tray icon opens the menu attached to it, so switching the menu off means detaching it. The
    // QMenu itself survives, as the same address comes back later.
    EXPECT_EQ(ui.iconeBandeja().contextMenu(), &ui.menuBandeja());
    ui.ligarMenuBandeja(false);
    EXPECT_EQ(ui.iconeBandeja().contextMenu(), nullptr);
    ui.ligarMenuBandeja(true);
    EXPECT_EQ(ui.iconeBandeja().contextMenu(), &ui.menuBandeja());
}

}  // namespace
}  // namespace melkora::platform::qt
