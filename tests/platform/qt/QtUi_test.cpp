/*
 * Drives QtUi through its message boxes, timer, message loop, tray menu and requests to end. Boxes
 * and the loop hold the calling thread while events keep running, so whatever is to act on them,
 * such as FechadorDeCaixa, Salvaguarda, a timer or a second thread, must be set up before the call
 * that waits. Tests without such a call run the events themselves through esperarAte. Handlers
 * report back through local variables captured by reference, which the test reads once control
 * returns to it.
 */
#include "platform/qt/QtUi.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace melkora::platform::qt {
namespace {

using namespace std::chrono_literals;

// Lets the event loop run until the condition holds or the time is up.
bool esperarAte(const std::function<bool()>& condicao, std::chrono::milliseconds limite) {
    QElapsedTimer relogio;
    relogio.start();
    // The condition is tested before the clock, so one that already holds succeeds without running
    // an event. The time is looked at between rounds, and a slow handler can therefore overrun the
    // limit.
    while (!condicao()) {
        if (relogio.elapsed() > limite.count()) {
            return false;
        }
        // processEvents returns as soon as nothing is waiting, so the short sleep below keeps this
        // loop from using a whole processor core.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

void rodarLacoPor(std::chrono::milliseconds duracao) {
    // The condition never holds, so events run for the full time; the false that comes back has no
    // meaning here.
    esperarAte([] { return false; }, duracao);
}

// What the test saw of a message box before it pressed OK.
struct CaixaVista {
    // Stays false when no box appeared, and the other fields then hold just their defaults. Tests
    // check it first.
    bool vista = false;
    QString titulo;
    QString texto;
    Qt::TextFormat formato = Qt::AutoText;
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    int botoes = 0;
    bool botaoOk = false;
    bool modal = false;
};

// Watches for the modal message box and closes it with its OK button. A box that never closes
// would hang the test, so after the time limit any modal window is closed anyway.
class FechadorDeCaixa {
public:
    FechadorDeCaixa() {
        // The time limit counts from construction, not from the moment a window opens.
        relogio_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this] { verificar(); });
        timer_.start(10);
    }
    const CaixaVista& vista() const { return vista_; }

private:
    void verificar() {
        QWidget* modal = QApplication::activeModalWidget();
        auto* caixa = qobject_cast<QMessageBox*>(modal);
        if (caixa != nullptr && caixa->isVisible()) {
            // Everything is copied before the click, since the click ends the box and the test
            // looks at these values after mensagem has returned.
            vista_.vista = true;
            vista_.titulo = caixa->windowTitle();
            vista_.texto = caixa->text();
            vista_.formato = caixa->textFormat();
            vista_.icone = caixa->icon();
            vista_.botoes = static_cast<int>(caixa->buttons().size());
            vista_.botaoOk = caixa->button(QMessageBox::Ok) != nullptr;
            vista_.modal = caixa->isModal();
            if (QAbstractButton* ok = caixa->button(QMessageBox::Ok)) {
                ok->click();
            } else {
                // A box without an OK button is still closed, so the test goes on and fails on
                // botaoOk instead of waiting.
                caixa->close();
            }
            // One object serves one box. A second box needs a new object, or nothing would press
            // its button.
            timer_.stop();
        } else if (modal != nullptr && relogio_.elapsed() > 5000) {
            // This path leaves vista_.vista false, so a wrong kind of window ends as a failed
            // check in the test.
            modal->close();
        }
    }

    QTimer timer_;
    QElapsedTimer relogio_;
    CaixaVista vista_;
};

// titulo and texto go in as the program's own strings; textoMostrado is what the box must hold
// after conversion, for instance with a lone CR turned into LF.
struct CasoCaixa {
    Icone icone;
    QMessageBox::Icon esperado;
    std::string titulo;
    std::string texto;
    QString textoMostrado;
};

TEST(QtUiMensagem, MostraCaixaModalComUmBotaoOk) {
    const CasoCaixa casos[] = {
        {Icone::Aviso, QMessageBox::Warning, "Aviso do sistema",
         "O melkora Assistente já está em execução",
         QString::fromUtf8("O melkora Assistente já está em execução")},
        {Icone::Erro, QMessageBox::Critical, "Aviso do Sistema",
         "O Sistema não conseguiu conectar com a base de dados.\rErro: falhou",
         QString::fromUtf8("O Sistema não conseguiu conectar com a base de dados.\nErro: falhou")},
        {Icone::Informacao, QMessageBox::Information, "Título", "<b>não é HTML</b> & <i>",
         QString::fromUtf8("<b>não é HTML</b> & <i>")},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.titulo);
        QtUi ui;
        // Made anew for each case and before mensagem, which does not return until the box is
        // closed.
        FechadorDeCaixa fechador;
        ui.mensagem(caso.texto, caso.titulo, caso.icone);

        const CaixaVista& vista = fechador.vista();
        ASSERT_TRUE(vista.vista);
        EXPECT_EQ(vista.titulo, QString::fromStdString(caso.titulo));
        EXPECT_EQ(vista.texto, caso.textoMostrado);
        // With automatic detection Qt would render the third case as HTML and its tags would
        // vanish from the screen.
        EXPECT_EQ(vista.formato, Qt::PlainText);
        EXPECT_EQ(vista.icone, caso.esperado);
        EXPECT_EQ(vista.botoes, 1);
        EXPECT_TRUE(vista.botaoOk);
        EXPECT_TRUE(vista.modal);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST(QtUiMensagem, ErroPadraoTemOTituloDoProgramaEIconeDeErro) {
    QtUi ui;
    FechadorDeCaixa fechador;
    testing::internal::CaptureStderr();
    ui.erroPadrao("'abc' is not a valid integer value");
    // If the output had no line end, find would give npos, npos + 1 wraps to 0, and the empty text
    // would fail the comparison below.
    std::string saida = testing::internal::GetCapturedStderr();

    ASSERT_TRUE(fechador.vista().vista);
    EXPECT_EQ(fechador.vista().titulo, QStringLiteral("melkora Assistente"));
    EXPECT_EQ(fechador.vista().icone, QMessageBox::Critical);
    // Qt may add its own warnings after the line.
    EXPECT_EQ(saida.substr(0, saida.find('\n') + 1),
              "melkora Assistente: 'abc' is not a valid integer value\n");
}

TEST(QtUiMensagem, QuebrasDeLinhaViramLF) {
    // A CR followed by LF counts as one break and a lone CR as another. In "a\r\r\nb" the first CR
    // stands alone and the second pairs with the LF, which makes two breaks, not three.
    const std::pair<std::string, QString> casos[] = {
        {"a\rb", "a\nb"},
        {"a\r\nb", "a\nb"},
        {"a\nb", "a\nb"},
        {"a\r\r\nb", "a\n\nb"},
        {"\rREGISTRO", "\nREGISTRO"},
        {"fim\r", "fim\n"},
        {"sem quebra", "sem quebra"},
    };
    for (const auto& [entrada, esperado] : casos) {
        EXPECT_EQ(textoParaQt(entrada), esperado) << entrada;
    }
    EXPECT_EQ(textoParaQt("Olá, João"), QString::fromUtf8("Olá, João"));
}

TEST(QtUiTimer, CriadoDesligadoDisparaQuandoLigadoEParaQuandoDesligado) {
    QtUi ui;
    int disparos = 0;
    ui.configurarTimer(20ms, [&] { ++disparos; });
    EXPECT_FALSE(ui.timerLigado());
    // Five intervals of 20 ms pass here, enough to show that setting up the timer does not start
    // it.
    rodarLacoPor(100ms);
    EXPECT_EQ(disparos, 0);

    ui.ligarTimer(true);
    EXPECT_TRUE(ui.timerLigado());
    // The wait ends at the third tick; the five seconds matter just on a very slow machine.
    ASSERT_TRUE(esperarAte([&] { return disparos >= 3; }, 5s));

    ui.ligarTimer(false);
    EXPECT_FALSE(ui.timerLigado());
    // The count is taken after switching off, because more than three ticks may have arrived by
    // then. A tick still queued would raise it during the next wait.
    int aoDesligar = disparos;
    rodarLacoPor(100ms);
    EXPECT_EQ(disparos, aoDesligar);

    ui.ligarTimer(true);
    EXPECT_TRUE(esperarAte([&] { return disparos > aoDesligar; }, 5s));
}

TEST(QtUiTimer, OTratadorPodeDesligarEReligarOTimer) {
    QtUi ui;
    int disparos = 0;
    // The handler switches off the timer that is calling it, so the ten further intervals below
    // must bring no second tick.
    ui.configurarTimer(10ms, [&] {
        ++disparos;
        ui.ligarTimer(false);
    });
    ui.ligarTimer(true);
    ASSERT_TRUE(esperarAte([&] { return disparos == 1; }, 5s));
    rodarLacoPor(100ms);
    EXPECT_EQ(disparos, 1);
    EXPECT_FALSE(ui.timerLigado());
}

TEST(QtUiTimer, DisparosAtrasadosNaoSeAcumulam) {
    QtUi ui;
    int disparos = 0;
    ui.configurarTimer(10ms, [&] {
        ++disparos;
        std::this_thread::sleep_for(100ms);  // a slow tick, ten intervals long
    });
    ui.ligarTimer(true);
    rodarLacoPor(450ms);
    ui.ligarTimer(false);
    EXPECT_GE(disparos, 1);
    // Each tick lasts at least 100 ms, so they start at roughly 10, 110, 210, 310 and 410 ms,
    // about five in all. The limit leaves room for one more.
    EXPECT_LE(disparos, 6);
}

TEST(QtUiLaco, ProcessarMensagensEntregaAsPendentes) {
    QtUi ui;
    bool entregue = false;
    // A queued call is posted even within the same thread, so the flag stays false until events
    // are processed.
    QMetaObject::invokeMethod(
        qApp, [&] { entregue = true; }, Qt::QueuedConnection);
    EXPECT_FALSE(entregue);
    ui.processarMensagens();
    EXPECT_TRUE(entregue);
}

// Ends a loop that the code under test failed to end, so the test fails instead of hanging.
class Salvaguarda {
public:
    // Must be created before the call that waits. The code 99 can't be mistaken for the 0 that the
    // loop tests expect, so a loop ended from here fails them.
    Salvaguarda() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        timer_.start(3000);
    }

private:
    QTimer timer_;
};

TEST(QtUiLaco, EncerrarAntesDoLacoFazOLacoVoltarLogo) {
    QtUi ui;
    Salvaguarda salvaguarda;
    // In Qt a quit before the loop starts has no effect, so this request has to be remembered
    // until executarLacoMensagens runs. Otherwise the loop would go on until the safeguard stops
    // it after three seconds.
    ui.encerrarAplicacao();
    QElapsedTimer relogio;
    relogio.start();
    EXPECT_EQ(ui.executarLacoMensagens(), 0);
    EXPECT_LT(relogio.elapsed(), 1000);
}

TEST(QtUiLaco, EncerrarDuranteOLaco) {
    QtUi ui;
    Salvaguarda salvaguarda;
    QTimer::singleShot(20, [&] { ui.encerrarAplicacao(); });
    EXPECT_EQ(ui.executarLacoMensagens(), 0);
}

// "&Sair" chosen while a message box of a tick is open ends the box and the loop.
TEST(QtUiLaco, EncerrarComCaixaAbertaFechaACaixaEOLaco) {
    QtUi ui;
    Salvaguarda salvaguarda;
    ui.aoSair([&] { ui.encerrarAplicacao(); });
    bool caixaVoltou = false;
    ui.configurarTimer(10ms, [&] {
        // Switched off first, so that the tick opens a single box.
        ui.ligarTimer(false);
        ui.mensagem("primeira", "Aviso do Sistema", Icone::Aviso);
        // Reached when mensagem returns. The check after the loop thus proves that the handler ran
        // to its end and was not left hanging.
        caixaVoltou = true;
    });
    QTimer escolherSair;
    QObject::connect(&escolherSair, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() != nullptr) {
            // Stopped before the trigger so that the item is chosen once. The last menu entry is
            // the exit item.
            escolherSair.stop();
            ui.menuBandeja().actions().last()->trigger();
        }
    });
    escolherSair.start(10);
    ui.ligarTimer(true);
    EXPECT_EQ(ui.executarLacoMensagens(), 0);
    EXPECT_TRUE(caixaVoltou);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A tick is never delivered again while its handler still runs, e.g. while it shows a box.
TEST(QtUiTimer, NenhumDisparoDuranteOTratadorAnterior) {
    QtUi ui;
    int disparos = 0;
    int simultaneos = 0;
    int maximo = 0;
    ui.configurarTimer(5ms, [&] {
        ++disparos;
        // Counts the handlers now on the stack. A tick delivered inside the wait below would raise
        // the count to 2, and that wait is ten intervals long.
        maximo = std::max(maximo, ++simultaneos);
        rodarLacoPor(50ms);  // waiting messages run inside the tick, as in a message box
        --simultaneos;
    });
    ui.ligarTimer(true);
    ASSERT_TRUE(esperarAte([&] { return disparos >= 3; }, 5s));
    ui.ligarTimer(false);
    EXPECT_EQ(maximo, 1);
}

TEST(QtUiBandeja, DicaMenuEIcone) {
    QtUi ui;
    // Before the rules register their handlers the items do nothing.
    for (QAction* acao : ui.menuBandeja().actions()) {
        // The separator is triggered too; none of the entries may depend on a registered handler.
        acao->trigger();
    }
    int sair = 0;
    int sobre = 0;
    ui.aoSair([&] { ++sair; });
    ui.aoAbrirSobre([&] { ++sobre; });

    ui.definirDicaBandeja("melkora Assistente");
    EXPECT_EQ(ui.iconeBandeja().toolTip(), QStringLiteral("melkora Assistente"));
    EXPECT_EQ(ui.iconeBandeja().contextMenu(), &ui.menuBandeja());
    EXPECT_FALSE(ui.iconeBandeja().isVisible());
    ui.mostrarIconeBandeja();
    EXPECT_TRUE(ui.iconeBandeja().isVisible());

    const QIcon icone = ui.iconeBandeja().icon();
    ASSERT_FALSE(icone.isNull());
    for (int tamanho : {16, 22, 32}) {
        EXPECT_FALSE(icone.pixmap(tamanho).isNull()) << tamanho;
        // QIcon doesn't enlarge its images: an icon holding just 16 pixels would answer 16 when
        // asked for 22. Equality therefore proves that each size is really available.
        EXPECT_EQ(icone.actualSize(QSize(tamanho, tamanho)), QSize(tamanho, tamanho));
    }

    const auto acoes = ui.menuBandeja().actions();
    ASSERT_EQ(acoes.size(), 4);
    EXPECT_EQ(acoes[0]->text(), QStringLiteral("&Abrir melkora Assistente"));
    EXPECT_EQ(acoes[1]->text(), QStringLiteral("&Ver avisos"));
    EXPECT_TRUE(acoes[2]->isSeparator());
    EXPECT_EQ(acoes[3]->text(), QStringLiteral("&Sair"));

    acoes[0]->trigger();
    EXPECT_EQ(sobre, 1);
    // Both counters are checked after each trigger, so swapped handlers would be noticed.
    EXPECT_EQ(sair, 0);
    acoes[3]->trigger();
    EXPECT_EQ(sair, 1);
    EXPECT_EQ(sobre, 1);

    // "Ver avisos" is offered only while there is a notice to see, asked as the menu opens.
    bool existe = false;
    int avisos = 0;
    // The first function runs when the item is chosen; the second one decides whether the item is
    // visible.
    ui.aoVerAvisos([&] { ++avisos; }, [&] { return existe; });
    for (bool disponivel : {false, true, false}) {
        existe = disponivel;
        // Sent by hand in place of opening the menu. The values false, true, false show that the
        // item can appear and also disappear again.
        emit ui.menuBandeja().aboutToShow();
        EXPECT_EQ(acoes[1]->isVisible(), disponivel);
    }
    // The last round left the item hidden, yet triggering it from code still reaches the handler.
    acoes[1]->trigger();
    EXPECT_EQ(avisos, 1);
}

// The box watch runs inside an open box and closes it once its check says so; it is no end
// request. Cleared, it leaves the next box to its OK button.
TEST(QtUiMensagem, TheBoxWatchClosesTheOpenBox) {
    QtUi ui;
    int verificacoes = 0;
    bool caixaAberta = false;
    ui.vigiarCaixas(20ms, [&] {
        caixaAberta = QApplication::activeModalWidget() != nullptr;
        // The third check answers true, so the box closes after about 60 ms.
        return ++verificacoes == 3;
    });
    QElapsedTimer relogio;
    relogio.start();
    {
        // The inner block ends the safeguard with the first box; left running, it could break into
        // the second one.
        Salvaguarda salvaguarda;
        ui.mensagem("fecha sozinha", "Aviso do Sistema", Icone::Erro);
    }
    EXPECT_EQ(verificacoes, 3);
    EXPECT_TRUE(caixaAberta);
    // Less than the safeguard's 3000 ms, so a box that was closed by the safeguard fails here.
    EXPECT_LT(relogio.elapsed(), 2500);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(ui.encerramentoPedido());
    EXPECT_FALSE(ui.pedidoComCaixaAberta());

    // An empty check removes the watch. The unchanged count at the end proves that it didn't run
    // during the second box.
    ui.vigiarCaixas(20ms, nullptr);
    FechadorDeCaixa fechador;
    ui.mensagem("espera o OK", "Aviso do Sistema", Icone::Aviso);
    EXPECT_TRUE(fechador.vista().vista);
    EXPECT_EQ(verificacoes, 3);
}

// A request to end from another thread (the signal thread): an open box returns, the loop
// ends with code 0, and nothing modal is shown any more.
TEST(QtUiEncerramento, ARequestFromAnotherThreadLeavesTheBoxAndTheLoop) {
    QtUi ui;
    EXPECT_FALSE(ui.encerramentoPedido());
    std::thread sinal([&] {
        // The delay lets the box open first. A request that came earlier would keep the box from
        // showing, and pedidoComCaixaAberta would have nothing to report.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ui.pedirEncerramento();
    });
    const auto inicio = std::chrono::steady_clock::now();
    ui.mensagem("aberta até o pedido", "Aviso do Sistema", Icone::Aviso);
    // Joined before the results are read and before ui, which the thread uses, goes out of scope.
    sinal.join();
    EXPECT_TRUE(ui.encerramentoPedido());
    EXPECT_TRUE(ui.pedidoComCaixaAberta());
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(5));

    EXPECT_EQ(ui.executarLacoMensagens(), 0);
    // Nobody is there to press a button now, so a box that did appear would stop the test at this
    // point.
    ui.mensagem("não aparece", "Aviso do Sistema", Icone::Aviso);
    ui.mostrarMensagem1("também não");
    ui.mostrarSobre("Versão: -");
    EXPECT_TRUE(ui.janelasSobre().empty());
}

}  // namespace
}  // namespace melkora::platform::qt
