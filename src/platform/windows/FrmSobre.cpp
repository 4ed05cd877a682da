#include "platform/windows/FrmSobre.h"

#include <algorithm>

#include <commctrl.h>

#include "platform/windows/TextoLargo.h"

namespace melkora::platform::windows {

namespace {

constexpr int kIdFigura = 2;  // the picture's bitmap in the resources
constexpr int kDireitaMoldura = 8 + 473;
constexpr int kMargemSombra = 2;
const DescricaoFonte kTitulo{L"Arial", 24, true};
const DescricaoFonte kVersao{L"Arial", 15};
const DescricaoFonte kMensagem{L"Tahoma", 13};
// The button's caption in the class library's default font (Tahoma, 8 points), which leaves the
// glyph room beside it in the button's designed width.
const DescricaoFonte kBotao{L"Tahoma", 11};

}  // namespace

TfrmSobre::TfrmSobre(std::string textoVersao)
    : Formulario(Modelo{kClasse, "melkora Assistente", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                        WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, 490, 208, false,
                        Posicao::CentroDaTela, DescricaoFonte{L"Tahoma", 13}}),
      textoVersao_(std::move(textoVersao)) {
    HINSTANCE modulo = ::GetModuleHandleW(nullptr);
    figura_.reset(static_cast<HBITMAP>(::LoadImageW(modulo, MAKEINTRESOURCEW(kIdFigura),
                                                    IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));

    criarControle(L"STATIC", L"", SS_ETCHEDFRAME, Bevel4, {8, 11, 473, 158});
    criarControle(L"STATIC", L"", SS_OWNERDRAW, Image1, {12, 14, 131, 152});

    // A font a little wider than the designed one takes the room it needs, as the label
    // sizes itself.
    HWND titulo = criarControle(L"STATIC", L"melkora Assistente", SS_OWNERDRAW, RxLabel1,
                                {172, 15, 195, 39}, &kTitulo);
    redefinirArea(
        titulo,
        {172, 15, std::max(195, larguraTexto(titulo, L"melkora Assistente") + kMargemSombra + 4),
         39});

    criarControle(L"STATIC", L"Versão:", SS_LEFT | SS_NOPREFIX, lblVersao,
                  {172, 74, kDireitaMoldura - 4 - 172, 18}, &kVersao);

    const std::wstring mensagem = L"O seu assistente pessoal do sistema melkora Zazivid";
    HWND rotulo = criarControle(L"STATIC", mensagem, SS_LEFT | SS_NOPREFIX, lblMensagem,
                                {164, 125, 299, 16}, &kMensagem);
    // A word-wrapping label of its designed width: in a font wider than the designed one the
    // text takes a second line rather than more width.
    redefinirArea(rotulo, {164, 125, 299, std::max(16, alturaTexto(rotulo, mensagem, 299))});

    criarControle(L"BUTTON", L"&Minimizar", WS_TABSTOP | BS_DEFPUSHBUTTON | BS_CENTER, btnFechar,
                  {406, 175, 75, 27}, &kBotao);
    carregarGlifo();
}

TfrmSobre::~TfrmSobre() {
    destruir();
}

// The button's glyph: the program's icon, 16 pixels where the button's designed size leaves
// room for it beside the caption, smaller where it does not, none when even a small one would
// push the caption out.
void TfrmSobre::carregarGlifo() {
    HWND botao = controle(btnFechar);
    RECT area{};
    ::GetClientRect(botao, &area);
    for (int lado = 16; lado >= 10; lado -= 2) {
        auto* glifo = static_cast<HICON>(
            ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON,
                         escalar(lado, dpi()), escalar(lado, dpi()), LR_DEFAULTCOLOR));
        ::SendMessageW(botao, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(glifo));
        glifo_.reset(glifo);  // the old one only once the button has let it go
        SIZE ideal{};
        if (!::SendMessageW(botao, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)) ||
            ideal.cx <= area.right) {
            return;
        }
    }
    ::SendMessageW(botao, BM_SETIMAGE, IMAGE_ICON, 0);
    glifo_.reset();
}

int TfrmSobre::larguraTexto(HWND controle, const std::wstring& texto) {
    HDC dc = ::GetDC(controle);
    HGDIOBJ antiga =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(controle, WM_GETFONT, 0, 0)));
    SIZE tamanho{};
    ::GetTextExtentPoint32W(dc, texto.c_str(), static_cast<int>(texto.size()), &tamanho);
    ::SelectObject(dc, antiga);
    ::ReleaseDC(controle, dc);
    // Back to 96 DPI, the unit of the layout.
    return ::MulDiv(tamanho.cx, USER_DEFAULT_SCREEN_DPI, static_cast<int>(dpi()));
}

int TfrmSobre::alturaTexto(HWND controle, const std::wstring& texto, int largura) {
    HDC dc = ::GetDC(controle);
    HGDIOBJ antiga =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(controle, WM_GETFONT, 0, 0)));
    RECT area{0, 0, escalar(largura, dpi()), 0};
    ::DrawTextW(dc, texto.c_str(), static_cast<int>(texto.size()), &area,
                DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    ::SelectObject(dc, antiga);
    ::ReleaseDC(controle, dc);
    // Back to 96 DPI, rounded up: a line cut by a pixel is cut all the same.
    const int dpiAtual = static_cast<int>(dpi());
    return (area.bottom * USER_DEFAULT_SCREEN_DPI + dpiAtual - 1) / dpiAtual;
}

void TfrmSobre::mostrar() {
    ::ShowWindow(janela(), SW_SHOW);
    ::SetForegroundWindow(janela());
    // FormShow: the version line, painted at once.
    ::SetWindowTextW(controle(lblVersao), largo(textoVersao_).c_str());
    ::UpdateWindow(controle(lblVersao));
    ::SetFocus(controle(btnFechar));
}

bool TfrmSobre::visivel() const {
    return existe() && ::IsWindowVisible(janela());
}

void TfrmSobre::desenhar(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    const RECT area = item.rcItem;
    ::FillRect(dc, &area, ::GetSysColorBrush(COLOR_BTNFACE));
    if (item.CtlID == Image1 && figura_) {
        BITMAP dados{};
        ::GetObjectW(figura_.get(), sizeof dados, &dados);
        HDC memoria = ::CreateCompatibleDC(dc);
        HGDIOBJ antiga = ::SelectObject(memoria, figura_.get());
        const BLENDFUNCTION mistura{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        ::AlphaBlend(dc, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     memoria, 0, 0, dados.bmWidth, dados.bmHeight, mistura);
        ::SelectObject(memoria, antiga);
        ::DeleteDC(memoria);
    } else if (item.CtlID == RxLabel1) {
        wchar_t texto[64]{};
        const int n = ::GetWindowTextW(item.hwndItem, texto, 64);
        HGDIOBJ antiga = ::SelectObject(
            dc, reinterpret_cast<HFONT>(::SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
        ::SetBkMode(dc, TRANSPARENT);
        const int sombra = escalar(kMargemSombra, dpi());
        ::SetTextColor(dc, RGB(0x80, 0x80, 0x80));
        ::TextOutW(dc, area.left + sombra, area.top + sombra, texto, n);
        ::SetTextColor(dc, RGB(0, 0, 0xFF));
        ::TextOutW(dc, area.left, area.top, texto, n);
        ::SelectObject(dc, antiga);
    }
}

LRESULT TfrmSobre::tratar(UINT mensagem, WPARAM w, LPARAM l) {
    switch (mensagem) {
        case WM_DRAWITEM:
            desenhar(*reinterpret_cast<const DRAWITEMSTRUCT*>(l));
            return TRUE;
        case WM_COMMAND:
            // "&Minimizar", Enter and Escape hide the window; its owner keeps it.
            if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) {
                ::ShowWindow(janela(), SW_HIDE);
                return 0;
            }
            break;
        case WM_CLOSE:
            ::ShowWindow(janela(), SW_HIDE);
            return 0;
        default:
            break;
    }
    return Formulario::tratar(mensagem, w, l);
}

}  // namespace melkora::platform::windows
