#include "platform/windows/ErroFatal.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/Registro.h"
#include "support/PastaTemporaria.h"

namespace melkora::platform::windows {
namespace {

using namespace std::chrono_literals;

// Sets the bool at `dados` when `filho` is an icon that shows one.
BOOL CALLBACK MarcarIcone(HWND filho, LPARAM dados) {
    if ((::GetWindowLongW(filho, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
        ::SendMessageW(filho, STM_GETICON, 0, 0) != 0) {
        *reinterpret_cast<bool*>(dados) = true;
    }
    return TRUE;
}

// An error that ends the program before it has a window of its own reaches the user in the
// error box, and the log.
TEST(ErroFatal, TheUserSeesTheErrorInABoxAndTheLogHasIt) {
    teste::PastaTemporaria pasta;
    std::wstring visto;
    bool icone = false;
    std::string log;
    {
        registro::Arquivo arquivo(pasta.caminho(), registro::Nivel::Info);
        std::thread robo([&] {
            const auto fim = std::chrono::steady_clock::now() + 10s;
            HWND caixa = nullptr;
            while (caixa == nullptr && std::chrono::steady_clock::now() < fim) {
                caixa = ::FindWindowW(L"#32770", L"melkora Assistente");
                std::this_thread::sleep_for(20ms);
            }
            if (caixa == nullptr) {
                return;
            }
            wchar_t texto[256] = {};
            ::GetDlgItemTextW(caixa, 0xFFFF, texto, 256);
            visto = texto;
            ::EnumChildWindows(caixa, MarcarIcone, reinterpret_cast<LPARAM>(&icone));
            ::PostMessageW(::GetDlgItem(caixa, IDOK), BM_CLICK, 0, 0);
        });
        mostrarErroFatal("Não foi possível criar a janela do programa");
        robo.join();
        log = teste::LerTudo(arquivo.caminho());
    }
    EXPECT_EQ(visto, L"Não foi possível criar a janela do programa");
    EXPECT_TRUE(icone);
    EXPECT_NE(log.find("ERRO erro fatal: Não foi possível criar a janela do programa"),
              std::string::npos)
        << log;
}

}  // namespace
}  // namespace melkora::platform::windows
