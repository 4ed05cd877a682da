#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Espera.h"
#include "Processo.h"
#include "support/PastaTemporaria.h"
#include "support/ServidorXvfb.h"

namespace melkora::teste {
namespace {

using namespace std::chrono_literals;

// xprop's answer for some properties of a window (or of the root window with id "-root").
std::string Xprop(const std::string& display, const std::string& janela,
                  const std::vector<std::string>& propriedades) {
    std::vector<std::string> argumentos = {"xprop"};
    if (janela == "-root") {
        argumentos.push_back("-root");
    } else {
        argumentos.insert(argumentos.end(), {"-id", janela});
    }
    argumentos.insert(argumentos.end(), propriedades.begin(), propriedades.end());
    std::string saida;
    Executar(argumentos, AmbienteCom({"DISPLAY=" + display}), 10s, &saida);
    return saida;
}

// Under a window manager (openbox), the fixed windows ask for their frame through the Motif
// hints: a title bar with only the close box on the About window, none at all on the
// department notice, and neither resize nor maximise. openbox itself keeps its minimise and
// close buttons on every titled window whatever the hints say; managers that read the hints'
// functions (IceWM, say) follow them.
TEST(Moldura, FixedWindowsAskTheWindowManagerForTheirBorder) {
    if (Executar({"sh", "-c", "command -v openbox && command -v xprop && command -v Xvfb"},
                 AmbienteCom({})) != 0) {
        GTEST_SKIP() << "openbox, xprop or Xvfb missing";
    }
    const auto xvfb = ServidorXvfb::iniciar();
    ASSERT_TRUE(xvfb);
    PastaTemporaria pasta;
    const std::string display = xvfb->display();
    Processo gerenciador({{"openbox", "--sm-disable", "--config-file", "/dev/null"},
                          AmbienteCom({"DISPLAY=" + display, "HOME=" + pasta.caminho()}),
                          "/dev/null",
                          pasta / "openbox.err"});
    for (int i = 0;
         i < 100 && Xprop(display, "-root", {"_NET_SUPPORTING_WM_CHECK"}).find("window id") ==
                        std::string::npos;
         ++i) {
        std::this_thread::sleep_for(100ms);
    }

    struct Caso {
        const char* janela;
        const char* dicas;  // flags, functions, decorations
    };
    // Functions: move (0x4), close (0x20). Decorations: border (0x2), title (0x8), menu (0x10).
    for (const Caso& caso :
         {Caso{"sobre", "0x3, 0x24, 0x1a, 0x0, 0x0"}, Caso{"mensagem1", "0x3, 0x4, 0xa, 0x0, 0x0"},
          Caso{"progresso", "0x3, 0x24, 0x1a, 0x0, 0x0"}}) {
        SCOPED_TRACE(caso.janela);
        const std::string arquivoId = pasta / (std::string(caso.janela) + ".id");
        Processo janela({{"/proc/self/exe", "--mostrar-janela", caso.janela, arquivoId},
                         AmbienteCom({"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",
                                      "XDG_RUNTIME_DIR=" + pasta.caminho()},
                                     {"QT_"}),
                         "/dev/null",
                         pasta / "janela.err"});
        std::string id = EsperarTexto(arquivoId, "\n", 20s);
        ASSERT_FALSE(id.empty());
        id.pop_back();

        std::string propriedades;
        for (int i = 0; i < 100; ++i) {  // until openbox has taken the window
            propriedades = Xprop(display, id, {"_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS"});
            if (propriedades.find("_NET_WM_ACTION_MOVE") != std::string::npos) {
                break;
            }
            std::this_thread::sleep_for(100ms);
        }
        EXPECT_NE(propriedades.find(
                      "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = " + std::string(caso.dicas) + "\n"),
                  std::string::npos)
            << propriedades;
        EXPECT_NE(propriedades.find("_NET_WM_ACTION_MOVE"), std::string::npos) << propriedades;
        for (const char* acao : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                                 "_NET_WM_ACTION_MAXIMIZE_VERT"}) {
            EXPECT_EQ(propriedades.find(acao), std::string::npos) << propriedades;
        }
    }
}

}  // namespace
}  // namespace melkora::teste
