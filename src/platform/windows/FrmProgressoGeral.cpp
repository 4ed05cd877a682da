/*
 * Shows a job's progress while no message loop runs: the setters put a text or position into a
 * window and force its repaint before returning. The gauge is a common-controls progress bar whose
 * painting a subclass procedure takes over, composing bar and percentage off screen and copying
 * them in one go. The percentage travels as the bar's window text, so position and text must both
 * be set before the repaint.
 */
#include "platform/windows/FrmProgressoGeral.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <string>

namespace melkora::platform::windows {

namespace {

// Together with the procedure's address this identifies the subclass, so installing and removing
// must use the same value.
constexpr UINT_PTR kIdSubclasse = 1;

void pintarMedidor(HWND barra, HDC dc) {
    RECT area{};
    ::GetClientRect(barra, &area);
    HDC memoria = ::CreateCompatibleDC(dc);
    // Compatible with dc, not memoria: a new memory DC starts with a monochrome bitmap and would
    // give another one.
    HBITMAP imagem = ::CreateCompatibleBitmap(dc, area.right, area.bottom);
    HGDIOBJ imagemAntiga = ::SelectObject(memoria, imagem);

    ::DefSubclassProc(barra, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memoria),
                      PRF_CLIENT | PRF_ERASEBKGND);

    // The percentage over the bar, as a gauge prints it: light over the filled part, dark over
    // the rest.
    wchar_t texto[16]{};
    const int n = ::GetWindowTextW(barra, texto, 16);
    PBRANGE faixa{};
    ::SendMessageW(barra, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&faixa));
    const int posicao = static_cast<int>(::SendMessageW(barra, PBM_GETPOS, 0, 0));
    // Filled width in pixels: 297 wide, range 0 to 100 and position 50 give 149 after MulDiv's
    // rounding. An empty range gives 0, as there is nothing to divide by.
    const int largura = faixa.iHigh > faixa.iLow
                            ? ::MulDiv(area.right, posicao - faixa.iLow, faixa.iHigh - faixa.iLow)
                            : 0;
    HGDIOBJ fonteAntiga = ::SelectObject(
        memoria, reinterpret_cast<HFONT>(::SendMessageW(::GetParent(barra), WM_GETFONT, 0, 0)));
    ::SetBkMode(memoria, TRANSPARENT);
    const RECT partes[2] = {{0, 0, largura, area.bottom}, {largura, 0, area.right, area.bottom}};
    const int cores[2] = {COLOR_HIGHLIGHTTEXT, COLOR_WINDOWTEXT};
    // The same centred text is drawn twice, each pass clipped to its part, so a digit lying across
    // the bar's edge changes colour midway. Without RestoreDC the second clip would intersect the
    // first and leave nothing to draw.
    for (int i = 0; i < 2; ++i) {
        ::SaveDC(memoria);
        ::IntersectClipRect(memoria, partes[i].left, partes[i].top, partes[i].right,
                            partes[i].bottom);
        ::SetTextColor(memoria, ::GetSysColor(cores[i]));
        RECT centro = area;
        ::DrawTextW(memoria, texto, n, &centro, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        ::RestoreDC(memoria, -1);
    }
    ::SelectObject(memoria, fonteAntiga);

    ::BitBlt(dc, 0, 0, area.right, area.bottom, memoria, 0, 0, SRCCOPY);
    ::SelectObject(memoria, imagemAntiga);
    ::DeleteObject(imagem);
    ::DeleteDC(memoria);
}

LRESULT CALLBACK procedimentoMedidor(HWND barra, UINT mensagem, WPARAM w, LPARAM l, UINT_PTR,
                                     DWORD_PTR) {
    switch (mensagem) {
        // Reports the background as erased: the off-screen picture covers the whole client area,
        // and a separate erase would flicker.
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT pintura{};
            // BeginPaint also validates the area; without it Windows would keep sending WM_PAINT.
            HDC dc = ::BeginPaint(barra, &pintura);
            pintarMedidor(barra, dc);
            ::EndPaint(barra, &pintura);
            return 0;
        }
        // The last message the window gets: the subclass is removed here, and the message still
        // goes on to the bar's own procedure.
        case WM_NCDESTROY:
            ::RemoveWindowSubclass(barra, procedimentoMedidor, kIdSubclasse);
            break;
        default:
            break;
    }
    return ::DefSubclassProc(barra, mensagem, w, l);
}

// RDW_UPDATENOW has the paint messages handled before the call returns, so no message loop is
// needed.
void pintarAgora(HWND janela) {
    ::RedrawWindow(janela, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
}

}  // namespace

TfrmProgressoGeral::TfrmProgressoGeral()
    : Formulario(Modelo{kClasse, "frmProgressoGeral", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                        WS_EX_DLGMODALFRAME, 330, 96, false, Posicao::CentroDaTela,
                        // 8 points; the TrueType face of MS Sans Serif, which scales with DPI
                        DescricaoFonte{L"Microsoft Sans Serif", 11}}) {
    criarControle(L"STATIC", L"lblTitulo", SS_LEFTNOWORDWRAP | SS_NOPREFIX, lblTitulo,
                  {18, 16, 297, 13});
    HWND barra = criarControle(PROGRESS_CLASSW, L"0%", PBS_SMOOTH, ggProgresso, {18, 38, 297, 20});
    // The classic bar: the themed one animates a change over later messages instead of
    // painting it at once.
    ::SetWindowTheme(barra, L"", L"");
    ::SendMessageW(barra, PBM_SETRANGE32, 0, 100);
    ::SendMessageW(barra, PBM_SETPOS, 0, 0);
    ::SetWindowSubclass(barra, procedimentoMedidor, kIdSubclasse, 0);
    criarControle(L"STATIC", L"lblRodape", SS_LEFTNOWORDWRAP | SS_NOPREFIX, lblRodape,
                  {18, 72, 297, 13});
}

TfrmProgressoGeral::~TfrmProgressoGeral() {
    destruir();
}

void TfrmProgressoGeral::mostrar() {
    ::ShowWindow(janela(), SW_SHOW);
    ::SetForegroundWindow(janela());
    ::BringWindowToTop(janela());
    // The job that follows runs no window messages: the whole window is painted here.
    pintarAgora(janela());
}

// controle may be the top-level window itself, as in definirLegenda; the repaint then takes in its
// frame and children too.
void TfrmProgressoGeral::definirTexto(HWND controle, const std::string& texto) {
    ::SetWindowTextW(controle, textoJanela(texto).c_str());
    pintarAgora(controle);
}

void TfrmProgressoGeral::definirLegenda(const std::string& legenda) {
    definirTexto(janela(), legenda);
}

void TfrmProgressoGeral::definirTitulo(const std::string& titulo) {
    definirTexto(controle(lblTitulo), titulo);
}

void TfrmProgressoGeral::definirRodape(const std::string& rodape) {
    definirTexto(controle(lblRodape), rodape);
}

// The bar shows the percentage the gauge computed, on a 0 to 100 scale.
void TfrmProgressoGeral::exibirMedidor(const Ui::MedidorProgresso& medidor) {
    medidor_ = medidor;
    HWND barra = controle(ggProgresso);
    ::SendMessageW(barra, PBM_SETPOS, static_cast<WPARAM>(medidor.percentual), 0);
    ::SetWindowTextW(barra, (std::to_wstring(medidor.percentual) + L"%").c_str());
    // Comes last because pintarMedidor reads position and text back from the bar.
    pintarAgora(barra);
}

}  // namespace melkora::platform::windows
