/*
 * Tests the X11 mark by which one running instance is seen by another. The fixture starts a
 * private Xvfb server and points DISPLAY at it, so the instances under test and the windows the
 * tests make through plain Xlib meet on the same server. Each test then searches with
 * outraEmExecucao while marks or foreign windows come and go. The last test needs no server and
 * covers a start without a display.
 */
#include <gtest/gtest.h>
// Xlib's macros (None, Bool, ...) come after gtest.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/InstanciaUnica.h"
#include "support/ServidorXvfb.h"

namespace melkora::platform {
namespace {

using teste::ServidorXvfb;
using teste::VariavelAmbiente;

// Closing a connection also destroys the windows made through it, which the table test relies on.
// unique_ptr skips the deleter for null, so a failed XOpenDisplay is not closed.
struct FechaDisplay {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, FechaDisplay>;

// A window made by the test, as another program would make it.
struct JanelaTeste {
    std::string classe;
    // Left empty, the property is not set at all, which differs from a title of no characters.
    std::optional<std::string> wmName;
    std::optional<std::string> netWmName;
    bool dentroDeMoldura = false;  // a child of a frame window, as under a reparenting WM
};

Window criarJanela(Display* d, const JanelaTeste& j) {
    Window pai = DefaultRootWindow(d);
    // The frame gets no class or title, and the window proper sits one level below the root's
    // children, so a search that looked at the top level alone would miss it.
    if (j.dentroDeMoldura) {
        pai = XCreateSimpleWindow(d, pai, 0, 0, 50, 50, 0, 0, 0);
        XMapWindow(d, pai);
    }
    Window janela = XCreateSimpleWindow(d, pai, 0, 0, 10, 10, 0, 0, 0);
    std::string nome = "teste";
    std::string classe = j.classe;
    // XClassHint takes non-const pointers, hence the local copies of both strings.
    XClassHint dica{nome.data(), classe.data()};
    XSetClassHint(d, janela, &dica);
    if (j.wmName) {
        XStoreName(d, janela, j.wmName->c_str());
    }
    if (j.netWmName) {
        XChangeProperty(d, janela, XInternAtom(d, "_NET_WM_NAME", False),
                        XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(j.netWmName->data()),
                        static_cast<int>(j.netWmName->size()));
    }
    XMapWindow(d, janela);
    // Xlib buffers requests. Without this, a search over another connection could run before the
    // server has made the window.
    XSync(d, False);
    return janela;
}

class InstanciaUnicaX11Teste : public ::testing::Test {
protected:
    void SetUp() override {
        servidor_ = ServidorXvfb::iniciar();
        if (!servidor_) {
            GTEST_SKIP() << "Xvfb não está instalado";
        }
        // The display's name is known once the server runs. When the test is skipped, DISPLAY is
        // left alone.
        display_.emplace("DISPLAY", servidor_->display().c_str());
    }

    // Callers must still assert the result: ASSERT_NE cannot be used in a function that returns a
    // value, so a failure here does not stop the test.
    DisplayPtr abrirDisplay() {
        DisplayPtr d(XOpenDisplay(servidor_->display().c_str()));
        EXPECT_NE(d, nullptr);
        return d;
    }

    std::unique_ptr<ServidorXvfb> servidor_;
    std::optional<VariavelAmbiente> display_;
};

TEST_F(InstanciaUnicaX11Teste, MarcaDeUmaInstanciaEVistaPorOutraAteSerDestruida) {
    auto primeira = criarInstanciaUnicaX11();
    auto segunda = criarInstanciaUnicaX11();

    // Two starts that both search before either marks both run.
    EXPECT_FALSE(primeira->outraEmExecucao());
    EXPECT_FALSE(segunda->outraEmExecucao());

    // segunda existed and had searched before this mark, so its next call has to search again and
    // not repeat its first answer.
    primeira->marcar();
    EXPECT_TRUE(segunda->outraEmExecucao());
    EXPECT_TRUE(criarInstanciaUnicaX11()->outraEmExecucao());
    // An instance does not take its own mark for another one.
    EXPECT_FALSE(primeira->outraEmExecucao());

    // The mark goes with the instance that made it, for old and new searchers alike.
    primeira.reset();
    EXPECT_FALSE(segunda->outraEmExecucao());
    EXPECT_FALSE(criarInstanciaUnicaX11()->outraEmExecucao());
}

TEST_F(InstanciaUnicaX11Teste, MarcaEUmaJanelaOcultaComClasseETitulo) {
    auto instancia = criarInstanciaUnicaX11();
    instancia->marcar();
    instancia->marcar();  // a second call adds no second window

    DisplayPtr d = abrirDisplay();
    ASSERT_NE(d, nullptr);
    Window raiz = 0;
    Window pai = 0;
    Window* filhos = nullptr;
    unsigned int quantidade = 0;
    // Lists the root's direct children, where the mark is expected.
    ASSERT_NE(XQueryTree(d.get(), DefaultRootWindow(d.get()), &raiz, &pai, &filhos, &quantidade),
              0);
    int marcas = 0;
    for (unsigned int i = 0; i < quantidade; ++i) {
        XClassHint dica{};
        if (XGetClassHint(d.get(), filhos[i], &dica) == 0) {
            continue;
        }
        // Copied before the two XFree calls release Xlib's strings.
        std::string nome = dica.res_name ? dica.res_name : "";
        std::string classe = dica.res_class ? dica.res_class : "";
        XFree(dica.res_name);
        XFree(dica.res_class);
        if (classe != "TApplication") {
            continue;
        }
        ++marcas;
        EXPECT_EQ(nome, "melkoraAssistente");
        char* titulo = nullptr;
        ASSERT_NE(XFetchName(d.get(), filhos[i], &titulo), 0);
        EXPECT_STREQ(titulo, "melkora Assistente");
        XFree(titulo);
        XWindowAttributes atributos{};
        ASSERT_NE(XGetWindowAttributes(d.get(), filhos[i], &atributos), 0);
        EXPECT_EQ(atributos.map_state, IsUnmapped);
    }
    XFree(filhos);
    EXPECT_EQ(marcas, 1);
}

struct CasoJanela {
    const char* descricao;
    JanelaTeste janela;
    bool conta;
};

TEST_F(InstanciaUnicaX11Teste, JanelasDeOutrosProgramas) {
    // The class must match exactly, case included. The title must match as a whole but in either
    // case, and one matching property is enough: WM_NAME "x" with the right _NET_WM_NAME counts. A
    // second space or a trailing " 2" does not.
    const CasoJanela casos[] = {
        {"título igual", {"TApplication", "melkora Assistente", std::nullopt}, true},
        {"título em maiúsculas", {"TApplication", "MELKORA ASSISTENTE", std::nullopt}, true},
        {"só _NET_WM_NAME", {"TApplication", std::nullopt, "melkora assistente"}, true},
        {"WM_NAME diferente, _NET_WM_NAME igual",
         {"TApplication", "x", "melkora Assistente"},
         true},
        {"dentro de uma moldura", {"TApplication", "melkora Assistente", std::nullopt, true}, true},
        {"classe com sufixo", {"TApplicationX", "melkora Assistente", std::nullopt}, false},
        {"classe em minúsculas", {"tapplication", "melkora Assistente", std::nullopt}, false},
        {"outro título", {"TApplication", "melkora Assistente 2", std::nullopt}, false},
        {"título parcial", {"TApplication", "melkora", std::nullopt}, false},
        {"título com espaço", {"TApplication", "melkora  Assistente", std::nullopt}, false},
        {"sem título", {"TApplication", std::nullopt, std::nullopt}, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.descricao);
        // A connection for each row, open during the search and closed after it, so one row's
        // window cannot answer for the next.
        DisplayPtr d = abrirDisplay();
        ASSERT_NE(d, nullptr);
        criarJanela(d.get(), caso.janela);
        EXPECT_EQ(criarInstanciaUnicaX11()->outraEmExecucao(), caso.conta);
    }  // closing the connection destroys its windows
    EXPECT_FALSE(criarInstanciaUnicaX11()->outraEmExecucao());
}

// Windows that vanish during the walk must not end the process (Xlib's default error handler
// exits on BadWindow) nor hide a mark.
TEST_F(InstanciaUnicaX11Teste, JanelasQueSomemDuranteABusca) {
    auto marcada = criarInstanciaUnicaX11();
    marcada->marcar();

    // The mark is set before the fork, so it stands during the whole churn and each search below
    // has to find it.
    pid_t filho = ::fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        // The child opens its own connection, as sharing the parent's socket would mix their
        // requests. It leaves through _exit, so the parent's copied objects are not destroyed in
        // it.
        Display* d = XOpenDisplay(servidor_->display().c_str());
        if (d == nullptr) {
            ::_exit(2);
        }
        auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        while (std::chrono::steady_clock::now() < fim) {
            // Each round makes 40 frames with 3 children each, 160 windows, and then destroys
            // them. The first XSync makes them exist on the server before their removal is sent,
            // so a search can list a window that is gone when it asks about it.
            Window molduras[40];
            for (auto& moldura : molduras) {
                moldura = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 20, 20, 0, 0, 0);
                for (int i = 0; i < 3; ++i) {
                    XCreateSimpleWindow(d, moldura, 0, 0, 5, 5, 0, 0, 0);
                }
            }
            XSync(d, False);
            for (auto moldura : molduras) {
                XDestroyWindow(d, moldura);  // its children go with it
            }
            XSync(d, False);
        }
        XCloseDisplay(d);
        ::_exit(0);
    }

    // A separate searcher, because marcada does not count its own mark.
    auto instancia = criarInstanciaUnicaX11();
    int buscas = 0;
    int status = 0;
    // WNOHANG gives 0 while the child still runs, so the searches last as long as the churn, and
    // the call that ends the loop also fetches the exit status.
    while (::waitpid(filho, &status, WNOHANG) == 0) {
        EXPECT_TRUE(instancia->outraEmExecucao());
        ++buscas;
    }
    ASSERT_TRUE(WIFEXITED(status));
    // Exit code 2 would mean that the child could not open the display and so made no windows.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_GT(buscas, 0);
}

// A plain TEST without the fixture, so it runs even where Xvfb is not installed.
TEST(InstanciaUnicaX11SemDisplay, NaoEncontraNadaENaoMarca) {
    VariavelAmbiente semDisplay("DISPLAY", nullptr);
    auto instancia = criarInstanciaUnicaX11();
    EXPECT_FALSE(instancia->outraEmExecucao());
    instancia->marcar();
    EXPECT_FALSE(instancia->outraEmExecucao());
}

}  // namespace
}  // namespace melkora::platform
