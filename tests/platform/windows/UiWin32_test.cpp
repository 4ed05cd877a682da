#include "platform/windows/UiWin32.h"

#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/Formulario.h"

namespace melkora::platform::windows {
namespace {

using namespace std::chrono_literals;

// Windows found and driven from a second thread while the GUI thread runs its loops.
class Robo {
public:
    explicit Robo(std::function<void()> roteiro) : thread_(std::move(roteiro)) {}
    ~Robo() { thread_.join(); }
    Robo(const Robo&) = delete;
    Robo& operator=(const Robo&) = delete;

private:
    std::thread thread_;
};

HWND esperarJanela(const wchar_t* classe, const wchar_t* titulo,
                   std::chrono::milliseconds limite = 10s) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fim) {
        HWND janela = ::FindWindowW(classe, titulo);
        if (janela != nullptr && ::IsWindowVisible(janela)) {
            return janela;
        }
        std::this_thread::sleep_for(20ms);
    }
    return nullptr;
}

std::wstring texto(HWND janela) {
    wchar_t buffer[1024]{};
    ::GetWindowTextW(janela, buffer, 1024);
    return buffer;
}

void clicar(HWND janela, int botao) {
    ::PostMessageW(::GetDlgItem(janela, botao), BM_CLICK, 0, 0);
}

SIZE cliente(HWND janela) {
    RECT area{};
    ::GetClientRect(janela, &area);
    return SIZE{area.right, area.bottom};
}

LOGFONTW fonte(HWND janela) {
    LOGFONTW dados{};
    auto alca = reinterpret_cast<HFONT>(::SendMessageW(janela, WM_GETFONT, 0, 0));
    ::GetObjectW(alca, sizeof dados, &dados);
    return dados;
}

LONG estilo(HWND janela) {
    return ::GetWindowLongW(janela, GWL_STYLE);
}

class UiWin32Teste : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    }
};

TEST(UiWin32Texto, LineBreaksBecomeCrLf) {
    const struct {
        std::string entrada;
        std::wstring esperado;
    } casos[] = {
        {"Olá,\rJoão", L"Olá,\r\nJoão"}, {"a\nb", L"a\r\nb"},         {"a\r\nb", L"a\r\nb"},
        {"a\r\rb\r", L"a\r\n\r\nb\r\n"}, {"a\r\r\nb", L"a\r\n\r\nb"}, {"sem quebra", L"sem quebra"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(textoJanela(caso.entrada), caso.esperado) << caso.entrada;
    }
}

// Each box has its title, its text with every line break shown, the icon asked for and one OK
// button; the call returns when that button is pressed.
TEST_F(UiWin32Teste, MessageBoxesShowTitleTextAndIconAndReturnOnOk) {
    const struct {
        std::string texto;
        std::string titulo;
        Icone icone;
        std::wstring textoMostrado;
    } casos[] = {
        {"Linha 1\rLinha 2", "Aviso do Sistema", Icone::Aviso, L"Linha 1\r\nLinha 2"},
        {"Falhou.", "Aviso do Sistema", Icone::Erro, L"Falhou."},
        {"Sem ícone", "Aviso do sistema", Icone::Nenhum, L"Sem ícone"},
        {"Informação", "melkora Assistente", Icone::Informacao, L"Informação"},
    };
    UiWin32 ui;
    for (const auto& caso : casos) {
        std::wstring visto;
        bool temIcone = false;
        bool temOk = false;
        {
            const std::wstring titulo = textoJanela(caso.titulo);
            Robo robo([&] {
                HWND caixa = esperarJanela(L"#32770", titulo.c_str());
                if (caixa == nullptr) {
                    return;
                }
                visto = texto(::GetDlgItem(caixa, 0xFFFF));
                temOk = ::GetDlgItem(caixa, IDOK) != nullptr;
                ::EnumChildWindows(
                    caixa,
                    [](HWND filho, LPARAM dados) {
                        if ((estilo(filho) & SS_TYPEMASK) == SS_ICON && ::IsWindowVisible(filho) &&
                            ::SendMessageW(filho, STM_GETICON, 0, 0) != 0) {
                            *reinterpret_cast<bool*>(dados) = true;
                        }
                        return TRUE;
                    },
                    reinterpret_cast<LPARAM>(&temIcone));
                clicar(caixa, IDOK);
            });
            ui.mensagem(caso.texto, caso.titulo, caso.icone);
        }
        EXPECT_EQ(visto, caso.textoMostrado) << caso.texto;
        EXPECT_TRUE(temOk) << caso.texto;
        EXPECT_EQ(temIcone, caso.icone != Icone::Nenhum) << caso.texto;
    }
    EXPECT_FALSE(ui.encerramentoPedido());
}

// A console event comes on another thread: the open box returns at once, the loop ends with
// 0, and afterwards no box and no modal window is shown.
TEST_F(UiWin32Teste, AnEndRequestFromAnotherThreadLeavesTheBoxAndTheLoop) {
    UiWin32 ui;
    const auto inicio = std::chrono::steady_clock::now();
    {
        Robo robo([&] {
            if (esperarJanela(L"#32770", L"Aviso do Sistema") != nullptr) {
                ui.pedirEncerramento();
            }
        });
        ui.mensagem("Aguardando", "Aviso do Sistema", Icone::Aviso);
    }
    EXPECT_TRUE(ui.encerramentoPedido());
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 8s);
    EXPECT_EQ(::FindWindowW(L"#32770", L"Aviso do Sistema"), nullptr);
    EXPECT_EQ(ui.executarLacoMensagens(), 0);

    const auto depois = std::chrono::steady_clock::now();
    ui.mensagem("Não aparece", "Aviso do Sistema", Icone::Erro);
    ui.mostrarSobre("Versão: 01/02/2026 14:05");
    EXPECT_LT(std::chrono::steady_clock::now() - depois, 1s);
    EXPECT_TRUE(ui.janelasSobre().empty());
}

TEST_F(UiWin32Teste, AnEndRequestWhileTheAboutWindowIsOpenClosesItAndEndsTheLoop) {
    UiWin32 ui;
    {
        Robo robo([&] {
            if (esperarJanela(TfrmSobre::kClasse, L"melkora Assistente") != nullptr) {
                ui.pedirEncerramento();
            }
        });
        ui.mostrarSobre("Versão: 01/02/2026 14:05");
    }
    ASSERT_EQ(ui.janelasSobre().size(), 1u);
    EXPECT_FALSE(ui.janelasSobre()[0]->visivel());
    EXPECT_EQ(ui.executarLacoMensagens(), 0);
}

// Timer1: created off, ticks while on, none inside a running tick, none after it is off.
TEST_F(UiWin32Teste, TimerTicksWhileOnAndNeverInsideARunningTick) {
    UiWin32 ui;
    int disparos = 0;
    int dentro = 0;
    int maximo = 0;
    ui.configurarTimer(20ms, [&] {
        ++disparos;
        maximo = std::max(maximo, ++dentro);
        const auto fim = std::chrono::steady_clock::now() + 100ms;
        while (std::chrono::steady_clock::now() < fim) {
            ui.processarMensagens();  // the tick's own step 1
        }
        --dentro;
        if (disparos == 3) {
            ui.encerrarAplicacao(7);
        }
    });
    EXPECT_FALSE(ui.timerLigado());
    ui.processarMensagens();
    EXPECT_EQ(disparos, 0);
    ui.ligarTimer(true);
    EXPECT_TRUE(ui.timerLigado());
    EXPECT_EQ(ui.executarLacoMensagens(), 7);
    EXPECT_EQ(disparos, 3);
    EXPECT_EQ(maximo, 1);
    EXPECT_FALSE(ui.timerLigado());
}

// The About window: its title, frame, size, fonts and texts; "&Minimizar" hides it and the
// call returns; each opening makes a new window, kept until the end.
TEST_F(UiWin32Teste, TheAboutWindowShowsTheVersionAndReturnsOnItsButton) {
    UiWin32 ui;
    for (int vez = 1; vez <= 2; ++vez) {
        std::wstring versao, mensagem, botao, titulo;
        LONG estiloJanela = 0;
        SIZE tamanho{};
        UINT dpi = 0;
        LOGFONTW fonteMensagem{}, fonteTitulo{}, fonteVersao{};
        {
            Robo robo([&] {
                HWND janela = esperarJanela(TfrmSobre::kClasse, L"melkora Assistente");
                if (janela == nullptr) {
                    return;
                }
                std::this_thread::sleep_for(100ms);  // FormShow has run
                estiloJanela = estilo(janela);
                tamanho = cliente(janela);
                dpi = ::GetDpiForWindow(janela);
                versao = texto(::GetDlgItem(janela, TfrmSobre::lblVersao));
                mensagem = texto(::GetDlgItem(janela, TfrmSobre::lblMensagem));
                titulo = texto(::GetDlgItem(janela, TfrmSobre::RxLabel1));
                botao = texto(::GetDlgItem(janela, TfrmSobre::btnFechar));
                fonteMensagem = fonte(::GetDlgItem(janela, TfrmSobre::lblMensagem));
                fonteTitulo = fonte(::GetDlgItem(janela, TfrmSobre::RxLabel1));
                fonteVersao = fonte(::GetDlgItem(janela, TfrmSobre::lblVersao));
                clicar(janela, TfrmSobre::btnFechar);
            });
            ui.mostrarSobre("Versão: 0" + std::to_string(vez) + "/02/2026 14:05");
        }
        EXPECT_EQ(versao, L"Versão: 0" + std::to_wstring(vez) + L"/02/2026 14:05");
        EXPECT_EQ(mensagem, L"O seu assistente pessoal do sistema melkora Zazivid");
        EXPECT_EQ(titulo, L"melkora Assistente");
        EXPECT_EQ(botao, L"&Minimizar");
        EXPECT_TRUE(estiloJanela & WS_SYSMENU);
        EXPECT_FALSE(estiloJanela & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
        EXPECT_EQ(tamanho.cx, escalar(490, dpi));
        EXPECT_EQ(tamanho.cy, escalar(208, dpi));
        EXPECT_STREQ(fonteMensagem.lfFaceName, L"Tahoma");
        EXPECT_EQ(fonteMensagem.lfHeight, -escalar(13, dpi));
        EXPECT_STREQ(fonteTitulo.lfFaceName, L"Arial");
        EXPECT_TRUE(fonteTitulo.lfItalic);
        EXPECT_EQ(fonteTitulo.lfHeight, -escalar(24, dpi));
        EXPECT_EQ(fonteVersao.lfHeight, -escalar(15, dpi));
        ASSERT_EQ(ui.janelasSobre().size(), static_cast<std::size_t>(vez));
        EXPECT_FALSE(ui.janelasSobre().back()->visivel());
        EXPECT_TRUE(ui.janelasSobre().back()->existe());
    }
}

bool iconeRegistrado(HWND janela) {
    NOTIFYICONDATAW dados{};
    dados.cbSize = sizeof dados;
    dados.hWnd = janela;
    dados.uID = 1;
    dados.uFlags = NIF_TIP;
    return ::Shell_NotifyIconW(NIM_MODIFY, &dados) != FALSE;
}

// The texts of the tray menu that a right-click opens, read from a second thread; the menu is
// closed there with the key `tecla` (Escape, or an item's letter).
std::vector<std::wstring> abrirMenu(UiWin32& ui, WPARAM tecla) {
    std::vector<std::wstring> itens;
    {
        Robo robo([&] {
            HWND menu = esperarJanela(L"#32768", nullptr, 2s);
            if (menu == nullptr) {
                return;
            }
            auto alca = reinterpret_cast<HMENU>(::SendMessageW(menu, MN_GETHMENU, 0, 0));
            for (int i = 0; i < ::GetMenuItemCount(alca); ++i) {
                wchar_t nome[128]{};
                ::GetMenuStringW(alca, i, nome, 128, MF_BYPOSITION);
                itens.emplace_back(::GetMenuState(alca, i, MF_BYPOSITION) & MF_SEPARATOR ? L"-"
                                                                                         : nome);
            }
            if (tecla == VK_ESCAPE) {
                ::PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
            } else {
                ::PostMessageW(menu, WM_CHAR, tecla, 0);
            }
        });
        ::PostMessageW(ui.janelaPrincipal(), UiWin32::kMensagemBandeja, 1, WM_RBUTTONUP);
        const auto fim = std::chrono::steady_clock::now() + 3s;
        while (std::chrono::steady_clock::now() < fim && ::FindWindowW(L"#32768", nullptr) &&
               itens.empty()) {
            ui.processarMensagens();
        }
        ui.processarMensagens();
    }
    // The menu, opened inside processarMensagens, has closed by now.
    ui.processarMensagens();
    return itens;
}

// The icon is added when shown and removed with the interface; a right-click opens the menu
// (with "Ver avisos" only while there are notices) while the menu is on; a double-click opens
// the notices when there are some.
TEST_F(UiWin32Teste, TrayIconAndMenu) {
    bool avisos = false;
    int sobre = 0, verAvisos = 0, sair = 0;
    HWND principal = nullptr;
    {
        UiWin32 ui;
        principal = ui.janelaPrincipal();
        ui.aoAbrirSobre([&] { ++sobre; });
        ui.aoSair([&] { ++sair; });
        ui.aoVerAvisos([&] { ++verAvisos; }, [&] { return avisos; });
        ui.definirDicaBandeja(std::string(300, 'x'));  // longer than the tip's room
        ui.definirDicaBandeja("melkora Assistente");
        EXPECT_FALSE(iconeRegistrado(principal));
        ui.mostrarIconeBandeja();
        EXPECT_TRUE(ui.iconeNaBandeja());
        EXPECT_TRUE(iconeRegistrado(principal));

        const std::vector<std::wstring> semAvisos{L"&Abrir melkora Assistente", L"-", L"&Sair"};
        EXPECT_EQ(abrirMenu(ui, VK_ESCAPE), semAvisos);
        avisos = true;
        const std::vector<std::wstring> comAvisos{L"&Abrir melkora Assistente", L"&Ver avisos",
                                                  L"-", L"&Sair"};
        EXPECT_EQ(abrirMenu(ui, 'v'), comAvisos);
        EXPECT_EQ(verAvisos, 1);
        EXPECT_EQ(abrirMenu(ui, 'a').size(), 4u);
        EXPECT_EQ(sobre, 1);
        EXPECT_EQ(abrirMenu(ui, 's').size(), 4u);
        EXPECT_EQ(sair, 1);

        ui.ligarMenuBandeja(false);
        EXPECT_TRUE(abrirMenu(ui, VK_ESCAPE).empty());
        ui.ligarMenuBandeja(true);

        ::SendMessageW(principal, UiWin32::kMensagemBandeja, 1, WM_LBUTTONDBLCLK);
        EXPECT_EQ(verAvisos, 2);
        avisos = false;
        ::SendMessageW(principal, UiWin32::kMensagemBandeja, 1, WM_LBUTTONDBLCLK);
        EXPECT_EQ(verAvisos, 2);
    }
    EXPECT_FALSE(iconeRegistrado(principal));
    EXPECT_EQ(sobre, 1);
    EXPECT_EQ(sair, 1);
}

}  // namespace
}  // namespace melkora::platform::windows
