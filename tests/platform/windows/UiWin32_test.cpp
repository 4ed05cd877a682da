#include "platform/windows/UiWin32.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/PastaTemporaria.h"

#include "platform/Registro.h"
#include "platform/windows/Formulario.h"
#include "platform/windows/FrmMensagem1.h"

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

// Sets the bool at `dados` when the child is a visible icon with its picture. A named
// function: the callback is __stdcall on 32-bit Windows, which a lambda cannot be.
BOOL CALLBACK marcarIcone(HWND filho, LPARAM dados) {
    if ((estilo(filho) & SS_TYPEMASK) == SS_ICON && ::IsWindowVisible(filho) &&
        ::SendMessageW(filho, STM_GETICON, 0, 0) != 0) {
        *reinterpret_cast<bool*>(dados) = true;
    }
    return TRUE;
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
                ::EnumChildWindows(caixa, marcarIcone, reinterpret_cast<LPARAM>(&temIcone));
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
    EXPECT_TRUE(ui.pedidoComCaixaAberta());
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 8s);
    EXPECT_EQ(::FindWindowW(L"#32770", L"Aviso do Sistema"), nullptr);
    EXPECT_EQ(ui.executarLacoMensagens(), 0);

    const auto depois = std::chrono::steady_clock::now();
    ui.mensagem("Não aparece", "Aviso do Sistema", Icone::Erro);
    ui.mostrarSobre("Versão: 01/02/2026 14:05");
    EXPECT_LT(std::chrono::steady_clock::now() - depois, 1s);
    EXPECT_TRUE(ui.janelasSobre().empty());
}

// The box watch runs inside the open box's loop and closes it once its check says so; it is
// no end request. Cleared, it leaves the next box to its OK button.
TEST_F(UiWin32Teste, TheBoxWatchClosesTheOpenBox) {
    UiWin32 ui;
    int verificacoes = 0;
    bool caixaAberta = false;
    ui.vigiarCaixas(50ms, [&] {
        caixaAberta = ::FindWindowW(L"#32770", L"Aviso do Sistema") != nullptr;
        return ++verificacoes == 3;
    });
    const auto inicio = std::chrono::steady_clock::now();
    {
        std::atomic<bool> voltou = false;
        // Should the watch fail, the box would wait for ever.
        Robo salvaguarda([&] {
            const auto limite = std::chrono::steady_clock::now() + 6s;
            while (!voltou && std::chrono::steady_clock::now() < limite) {
                std::this_thread::sleep_for(20ms);
            }
            if (HWND caixa = ::FindWindowW(L"#32770", L"Aviso do Sistema"); !voltou && caixa) {
                clicar(caixa, IDOK);
            }
        });
        ui.mensagem("Fecha sozinha", "Aviso do Sistema", Icone::Erro);
        voltou = true;
    }
    EXPECT_EQ(verificacoes, 3);
    EXPECT_TRUE(caixaAberta);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 5s);  // before the safeguard
    EXPECT_EQ(::FindWindowW(L"#32770", L"Aviso do Sistema"), nullptr);
    EXPECT_FALSE(ui.encerramentoPedido());

    ui.vigiarCaixas(50ms, nullptr);
    bool vista = false;
    {
        Robo robo([&] {
            HWND caixa = esperarJanela(L"#32770", L"Aviso do Sistema");
            if (caixa != nullptr) {
                vista = true;
                std::this_thread::sleep_for(300ms);  // several periods of a watch, were one set
                clicar(caixa, IDOK);
            }
        });
        ui.mensagem("Espera o OK", "Aviso do Sistema", Icone::Aviso);
    }
    EXPECT_TRUE(vista);
    EXPECT_EQ(verificacoes, 3);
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

// The icon is added when shown, again when the shell restarts, and removed with the interface;
// a right-click opens the menu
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
        // Explorer started again and knows no icon: "TaskbarCreated" adds it once more.
        NOTIFYICONDATAW dados{};
        dados.cbSize = sizeof dados;
        dados.hWnd = principal;
        dados.uID = 1;
        ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &dados));
        EXPECT_FALSE(iconeRegistrado(principal));
        ::SendMessageW(principal, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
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

// Nothing waits to be painted: the window shows its last change without any message run.
bool pintada(HWND janela) {
    return ::GetUpdateRect(janela, nullptr, FALSE) == FALSE;
}

// Lines the text takes in its label, as the label draws it.
int linhasDoRotulo(HWND rotulo) {
    const std::wstring conteudo = texto(rotulo);
    HDC dc = ::GetDC(rotulo);
    HGDIOBJ antiga =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(rotulo, WM_GETFONT, 0, 0)));
    TEXTMETRICW medidas{};
    ::GetTextMetricsW(dc, &medidas);
    RECT area{};
    ::GetClientRect(rotulo, &area);
    ::DrawTextW(dc, conteudo.c_str(), static_cast<int>(conteudo.size()), &area,
                DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    ::SelectObject(dc, antiga);
    ::ReleaseDC(rotulo, dc);
    return (area.bottom - area.top) / medidas.tmHeight;
}

// The department notice: no system menu nor close box, its size, fonts and text (each CR a
// line); Escape leaves it open, OK closes and destroys it. An end request from another thread
// closes it too, and afterwards it is not shown at all.
TEST_F(UiWin32Teste, TheDepartmentNoticeWindow) {
    UiWin32 ui;
    std::wstring mensagem, botao;
    LONG estiloJanela = 0;
    SIZE tamanho{};
    UINT dpi = 0;
    LOGFONTW fonteJanela{}, fonteMensagem{};
    int linhas = 0;
    bool abertaAposEscape = false;
    HWND vista = nullptr;
    {
        Robo robo([&] {
            HWND janela = esperarJanela(TfrmMensagem1::kClasse, L"melkora Assistente");
            if (janela == nullptr) {
                return;
            }
            vista = janela;
            estiloJanela = estilo(janela);
            tamanho = cliente(janela);
            dpi = ::GetDpiForWindow(janela);
            HWND rotulo = ::GetDlgItem(janela, TfrmMensagem1::lblMensagem);
            mensagem = texto(rotulo);
            linhas = linhasDoRotulo(rotulo);
            botao = texto(::GetDlgItem(janela, TfrmMensagem1::Button1));
            fonteJanela = fonte(janela);
            fonteMensagem = fonte(rotulo);
            ::PostMessageW(::GetDlgItem(janela, TfrmMensagem1::Button1), WM_KEYDOWN, VK_ESCAPE, 0);
            std::this_thread::sleep_for(300ms);
            abertaAposEscape = ::IsWindowVisible(janela);
            clicar(janela, TfrmMensagem1::Button1);
        });
        ui.mostrarMensagem1("Olá, Ana.\r\rExistem novas operações.\rPara mais informações.");
    }
    EXPECT_EQ(mensagem, L"Olá, Ana.\r\n\r\nExistem novas operações.\r\nPara mais informações.");
    EXPECT_EQ(linhas, 4);
    EXPECT_EQ(botao, L"OK");
    EXPECT_TRUE(estiloJanela & WS_CAPTION);
    EXPECT_FALSE(estiloJanela & (WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    EXPECT_EQ(tamanho.cx, escalar(539, dpi));
    EXPECT_EQ(tamanho.cy, escalar(245, dpi));
    EXPECT_STREQ(fonteJanela.lfFaceName, L"Tahoma");
    EXPECT_EQ(fonteJanela.lfHeight, -escalar(11, dpi));
    EXPECT_STREQ(fonteMensagem.lfFaceName, L"Tahoma");
    EXPECT_EQ(fonteMensagem.lfHeight, -escalar(13, dpi));
    EXPECT_TRUE(abertaAposEscape);
    EXPECT_FALSE(::IsWindow(vista));

    // Closed from outside, as UI automation and screen readers do: a click sent to its button
    // posts nothing to the GUI thread, and the call still returns at once.
    bool fechada = false;
    bool acordadaPeloTeste = false;
    {
        std::atomic<bool> voltou = false;
        const DWORD threadGui = ::GetCurrentThreadId();
        Robo robo([&] {
            HWND janela = esperarJanela(TfrmMensagem1::kClasse, L"melkora Assistente");
            if (janela == nullptr) {
                return;
            }
            ::SendMessageW(::GetDlgItem(janela, TfrmMensagem1::Button1), BM_CLICK, 0, 0);
            fechada = !::IsWindow(janela);
            const auto fim = std::chrono::steady_clock::now() + 5s;
            while (!voltou && std::chrono::steady_clock::now() < fim) {
                std::this_thread::sleep_for(20ms);
            }
            if (!voltou) {
                acordadaPeloTeste = true;
                ::PostThreadMessageW(threadGui, WM_NULL, 0, 0);  // lets the test end
            }
        });
        ui.mostrarMensagem1("Fechada de fora.");
        voltou = true;
    }
    EXPECT_TRUE(fechada);
    EXPECT_FALSE(acordadaPeloTeste) << "o laço só voltou com a mensagem do teste";
    {
        Robo robo([&] {
            if (esperarJanela(TfrmMensagem1::kClasse, L"melkora Assistente") != nullptr) {
                ui.pedirEncerramento();
            }
        });
        ui.mostrarMensagem1("Olá.");
    }
    EXPECT_EQ(::FindWindowW(TfrmMensagem1::kClasse, nullptr), nullptr);
    const auto depois = std::chrono::steady_clock::now();
    ui.mostrarMensagem1("Não aparece.");
    EXPECT_LT(std::chrono::steady_clock::now() - depois, 1s);
    EXPECT_EQ(ui.executarLacoMensagens(), 0);
}

// The box watch covers the department notice too: while it is open the check runs at the
// watch's period and, once it says so, the window closes as its OK button would (destroyed).
// Cleared, the notice waits for its OK button again.
TEST_F(UiWin32Teste, TheBoxWatchClosesTheDepartmentNotice) {
    UiWin32 ui;
    int verificacoes = 0;
    HWND vista = nullptr;
    ui.vigiarCaixas(50ms, [&] {
        vista = ::FindWindowW(TfrmMensagem1::kClasse, L"melkora Assistente");
        return ++verificacoes == 3;
    });
    const auto inicio = std::chrono::steady_clock::now();
    {
        std::atomic<bool> voltou = false;
        // Should the watch fail, the notice would wait for ever.
        Robo salvaguarda([&] {
            const auto limite = std::chrono::steady_clock::now() + 6s;
            while (!voltou && std::chrono::steady_clock::now() < limite) {
                std::this_thread::sleep_for(20ms);
            }
            if (HWND janela = ::FindWindowW(TfrmMensagem1::kClasse, nullptr); !voltou && janela) {
                clicar(janela, TfrmMensagem1::Button1);
            }
        });
        ui.mostrarMensagem1("Fecha sozinha.");
        voltou = true;
    }
    EXPECT_EQ(verificacoes, 3);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 5s);  // before the safeguard
    ASSERT_NE(vista, nullptr);                                 // open at the last check
    EXPECT_FALSE(::IsWindow(vista));
    EXPECT_FALSE(ui.encerramentoPedido());

    ui.vigiarCaixas(50ms, nullptr);
    bool clicada = false;
    {
        Robo robo([&] {
            HWND janela = esperarJanela(TfrmMensagem1::kClasse, L"melkora Assistente");
            if (janela != nullptr) {
                std::this_thread::sleep_for(300ms);  // several periods of a watch, were one set
                clicada = ::IsWindow(janela);
                clicar(janela, TfrmMensagem1::Button1);
            }
        });
        ui.mostrarMensagem1("Espera o OK.");
    }
    EXPECT_TRUE(clicada);
    EXPECT_EQ(verificacoes, 3);
}

// The progress window: design-time texts, gauge and captions painted at once; its close box
// destroys it, after which the operations do nothing and a new opening starts afresh.
TEST_F(UiWin32Teste, TheProgressWindow) {
    UiWin32 ui;
    EXPECT_FALSE(ui.janelaProgressoAberta());
    ui.fecharJanelaProgresso();  // nothing to close
    ui.abrirJanelaProgresso();
    ASSERT_TRUE(ui.janelaProgressoAberta());
    HWND janela = ui.frmProgressoGeral()->janela();
    HWND titulo = ::GetDlgItem(janela, TfrmProgressoGeral::lblTitulo);
    HWND barra = ::GetDlgItem(janela, TfrmProgressoGeral::ggProgresso);
    HWND rodape = ::GetDlgItem(janela, TfrmProgressoGeral::lblRodape);
    const UINT dpi = ::GetDpiForWindow(janela);
    EXPECT_EQ(::FindWindowW(TfrmProgressoGeral::kClasse, L"frmProgressoGeral"), janela);
    EXPECT_TRUE(::IsWindowVisible(janela));
    EXPECT_TRUE(estilo(janela) & WS_SYSMENU);
    EXPECT_FALSE(estilo(janela) & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    EXPECT_EQ(cliente(janela).cx, escalar(330, dpi));
    EXPECT_EQ(cliente(janela).cy, escalar(96, dpi));
    EXPECT_EQ(fonte(janela).lfHeight, -escalar(11, dpi));
    EXPECT_EQ(texto(titulo), L"lblTitulo");
    EXPECT_EQ(texto(rodape), L"lblRodape");
    EXPECT_EQ(::SendMessageW(barra, PBM_GETPOS, 0, 0), 0);
    EXPECT_EQ(texto(barra), L"0%");
    for (HWND parte : {janela, titulo, barra, rodape}) {
        EXPECT_TRUE(pintada(parte));
    }

    ui.definirLegendaProgresso("Aguarde ...");
    ui.definirTituloProgresso("Atualizando tabela de produtos do usuário ANA");
    ui.definirRodapeProgresso("Aguarde o processamento...");
    const Ui::MedidorProgresso metade{0, 2, 1, 50};
    ui.exibirMedidorProgresso(metade);
    EXPECT_EQ(texto(janela), L"Aguarde ...");
    EXPECT_EQ(texto(titulo), L"Atualizando tabela de produtos do usuário ANA");
    EXPECT_EQ(texto(rodape), L"Aguarde o processamento...");
    EXPECT_EQ(::SendMessageW(barra, PBM_GETPOS, 0, 0), 50);
    EXPECT_EQ(::SendMessageW(barra, PBM_GETRANGE, FALSE, 0), 100);
    EXPECT_EQ(texto(barra), L"50%");
    EXPECT_EQ(ui.medidorProgresso(), metade);
    for (HWND parte : {titulo, barra, rodape}) {
        EXPECT_TRUE(pintada(parte));
    }

    // The close box: the window goes, the program and the job stay.
    ::SendMessageW(janela, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(::IsWindow(janela));
    EXPECT_FALSE(ui.janelaProgressoAberta());
    EXPECT_EQ(ui.medidorProgresso(), Ui::MedidorProgresso{});
    ui.definirTituloProgresso("sem janela");
    ui.exibirMedidorProgresso(metade);
    ui.fecharJanelaProgresso();

    ui.abrirJanelaProgresso();
    ui.abrirJanelaProgresso();  // the one still open is closed first
    ASSERT_TRUE(ui.janelaProgressoAberta());
    janela = ui.frmProgressoGeral()->janela();
    EXPECT_EQ(::FindWindowW(TfrmProgressoGeral::kClasse, nullptr), janela);
    EXPECT_EQ(::FindWindowExW(nullptr, janela, TfrmProgressoGeral::kClasse, nullptr), nullptr);
    EXPECT_EQ(texto(janela), L"frmProgressoGeral");
    EXPECT_EQ(texto(::GetDlgItem(janela, TfrmProgressoGeral::lblTitulo)), L"lblTitulo");
    ui.fecharJanelaProgresso();
    ui.fecharJanelaProgresso();
    EXPECT_FALSE(ui.janelaProgressoAberta());
    EXPECT_FALSE(::IsWindow(janela));
}

// The self-update notice: top left, 540 x 80 with its frame, no border icons, on screen when
// the call returns; closing frees it.
TEST_F(UiWin32Teste, TheSelfUpdateNotice) {
    UiWin32 ui;
    ui.fecharAvisoAtualizacao();  // nothing shown yet
    ui.mostrarAvisoAtualizacao(
        "AVISO: Existe uma nova versão do aplicativo melkoraAssistente. A atualização será feita "
        "automaticamente. Aguarde...");
    ASSERT_NE(ui.avisoAtualizacao(), nullptr);
    HWND janela = ui.avisoAtualizacao()->janela();
    HWND rotulo = ::GetDlgItem(janela, TfrmMensagemConfirmarGenerica::lblMensagem);
    const UINT dpi = ::GetDpiForWindow(janela);
    EXPECT_EQ(::FindWindowW(TfrmMensagemConfirmarGenerica::kClasse, L"Aviso do Sistema"), janela);
    EXPECT_TRUE(::IsWindowVisible(janela));
    EXPECT_TRUE(estilo(janela) & WS_CAPTION);
    EXPECT_FALSE(estilo(janela) & (WS_SYSMENU | WS_THICKFRAME));
    RECT area{};
    ::GetWindowRect(janela, &area);
    EXPECT_EQ(area.left, 0);
    EXPECT_EQ(area.top, 0);
    EXPECT_EQ(area.right - area.left, escalar(540, dpi));
    EXPECT_EQ(area.bottom - area.top, escalar(80, dpi));
    EXPECT_STREQ(fonte(rotulo).lfFaceName, L"Tahoma");
    EXPECT_EQ(fonte(rotulo).lfHeight, -escalar(11, dpi));
    EXPECT_EQ(texto(rotulo),
              L"AVISO: Existe uma nova versão do aplicativo melkoraAssistente. A atualização será "
              L"feita automaticamente. Aguarde...");
    EXPECT_TRUE(pintada(janela));
    EXPECT_TRUE(pintada(rotulo));

    ui.fecharAvisoAtualizacao();
    EXPECT_EQ(ui.avisoAtualizacao(), nullptr);
    EXPECT_FALSE(::IsWindow(janela));
    ui.fecharAvisoAtualizacao();
}

// The session's end: Windows may end it (TRUE); when it does end, the exit path of "Sair" runs
// at once (the request logged), and the loop ends with 0. An end that was called off does
// nothing.
TEST_F(UiWin32Teste, TheSessionEndRunsTheExitPathAtOnce) {
    const teste::PastaTemporaria pasta;
    std::string caminhoLog;
    {
        const platform::registro::Arquivo log(pasta.caminho(), platform::registro::Nivel::Info);
        caminhoLog = log.caminho();
        const struct { bool comSair; } casos[] = {{true}, {false}};
        for (const auto& caso : casos) {
            UiWin32 ui;
            int sair = 0;
            if (caso.comSair) {
                ui.aoSair([&] {
                    ++sair;
                    EXPECT_TRUE(ui.encerramentoPedido());
                    ui.encerrarAplicacao();
                });
            }
            ui.configurarTimer(10s, [] {});
            ui.ligarTimer(true);
            HWND principal = ui.janelaPrincipal();
            EXPECT_EQ(::SendMessageW(principal, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
            ::SendMessageW(principal, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
            EXPECT_FALSE(ui.encerramentoPedido());
            EXPECT_EQ(sair, 0);

            ::SendMessageW(principal, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
            EXPECT_TRUE(ui.encerramentoPedido());
            EXPECT_EQ(sair, caso.comSair ? 1 : 0);
            EXPECT_FALSE(ui.timerLigado());
            EXPECT_EQ(ui.executarLacoMensagens(), 0);
        }
    }
    const std::string registro = teste::LerTudo(caminhoLog);
    EXPECT_NE(registro.find("fim da sessão do Windows: encerrando"), std::string::npos) << registro;
}

RECT areaNoPai(HWND controle) {
    RECT area{};
    ::GetWindowRect(controle, &area);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(controle), reinterpret_cast<POINT*>(&area), 2);
    return area;
}

// Moved to a monitor of another scale, a window takes the place Windows suggests, its frame and
// controls grow with the scale and its fonts are made again at the new size.
TEST_F(UiWin32Teste, AWindowLaysItselfOutAgainWhenTheDpiChanges) {
    UiWin32 ui;
    ui.abrirJanelaProgresso();
    ASSERT_TRUE(ui.janelaProgressoAberta());
    HWND janela = ui.frmProgressoGeral()->janela();
    HWND barra = ::GetDlgItem(janela, TfrmProgressoGeral::ggProgresso);
    HWND titulo = ::GetDlgItem(janela, TfrmProgressoGeral::lblTitulo);
    for (const UINT dpi : {192u, 120u, 96u}) {
        RECT sugerido{40, 30, 600, 400};
        ::SendMessageW(janela, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                       reinterpret_cast<LPARAM>(&sugerido));
        EXPECT_EQ(ui.frmProgressoGeral()->dpi(), dpi);
        RECT esperado{0, 0, escalar(330, dpi), escalar(96, dpi)};
        ::AdjustWindowRectExForDpi(&esperado, static_cast<DWORD>(estilo(janela)), FALSE,
                                   static_cast<DWORD>(::GetWindowLongW(janela, GWL_EXSTYLE)), dpi);
        RECT area{};
        ::GetWindowRect(janela, &area);
        EXPECT_EQ(area.left, 40) << dpi;
        EXPECT_EQ(area.top, 30) << dpi;
        EXPECT_EQ(area.right - area.left, esperado.right - esperado.left) << dpi;
        EXPECT_EQ(area.bottom - area.top, esperado.bottom - esperado.top) << dpi;
        const RECT medidor = areaNoPai(barra);
        EXPECT_EQ(medidor.left, escalar(18, dpi)) << dpi;
        EXPECT_EQ(medidor.top, escalar(38, dpi)) << dpi;
        EXPECT_EQ(medidor.right - medidor.left, escalar(297, dpi)) << dpi;
        EXPECT_EQ(medidor.bottom - medidor.top, escalar(20, dpi)) << dpi;
        EXPECT_EQ(fonte(titulo).lfHeight, -escalar(11, dpi)) << dpi;
        EXPECT_EQ(fonte(janela).lfHeight, -escalar(11, dpi)) << dpi;
    }
}

}  // namespace
}  // namespace melkora::platform::windows
