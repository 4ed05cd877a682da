/*
 * Opens the real "Sobre" window and measures its label and button, to catch text or a glyph that
 * would be cut off. An activation context built from the program's own manifest is made first, so
 * the window gets the same common controls as in the program. Positions are compared with the
 * design values scaled to the window's DPI, and the content is then measured with the control's
 * own font, icon and ideal size.
 */
#include "platform/windows/FrmSobre.h"

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/Arquivos.h"
#include "platform/windows/MensagemErro.h"
#include "platform/windows/TextoLargo.h"

namespace melkora::platform::windows {
namespace {

namespace arquivos = platform::arquivos;

// A control's area in its window's client coordinates.
RECT Area(HWND janela, int id) {
    HWND controle = ::GetDlgItem(janela, id);
    // A RECT is laid out as two POINTs, so one MapWindowPoints call converts both corners from
    // screen to client coordinates.
    RECT area{};
    ::GetWindowRect(controle, &area);
    ::MapWindowPoints(HWND_DESKTOP, janela, reinterpret_cast<POINT*>(&area), 2);
    return area;
}

// The program's manifest, read from the built program, for the windows made while the object
// lives: its controls are then the current common controls, as in the program.
class ContextoDoPrograma {
public:
    ContextoDoPrograma() {
        const std::wstring programa = largo(
            arquivos::juntar(arquivos::pastaDe(arquivos::pastaDe(arquivos::caminhoExecutavel())),
                             "melkoraAssistente.exe"));
        ACTCTXW pedido{};
        pedido.cbSize = sizeof pedido;
        // Without this flag CreateActCtxW would ignore lpResourceName. An executable's manifest is
        // stored as resource 1.
        pedido.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        pedido.lpSource = programa.c_str();
        pedido.lpResourceName = MAKEINTRESOURCEW(1);
        contexto_ = ::CreateActCtxW(&pedido);
        // A failure throws, so the test stops rather than measure a window with the older
        // controls.
        if (contexto_ == INVALID_HANDLE_VALUE || !::ActivateActCtx(contexto_, &cookie_)) {
            throw std::runtime_error("sem o manifesto do programa: " +
                                     mensagemErro(::GetLastError()));
        }
    }
    // Deactivation comes before the release and uses the cookie from the activation. Activations
    // are stacked per thread, so the object has to be destroyed on the thread that made it.
    ~ContextoDoPrograma() {
        ::DeactivateActCtx(0, cookie_);
        ::ReleaseActCtx(contexto_);
    }
    // A copy would deactivate the same cookie and release the same handle a second time.
    ContextoDoPrograma(const ContextoDoPrograma&) = delete;
    ContextoDoPrograma& operator=(const ContextoDoPrograma&) = delete;

private:
    HANDLE contexto_ = INVALID_HANDLE_VALUE;
    ULONG_PTR cookie_ = 0;
};

// The label and the button keep their designed places and sizes; the message and the glyph
// with the caption fit inside them, as the controls themselves measure what they hold.
TEST(FrmSobre, LabelAndButtonKeepTheirDesignedSizesAndTheirContentFits) {
    // Has to come before the window: controls take the context active at their creation, and this
    // order also destroys the window first.
    const ContextoDoPrograma contexto;
    TfrmSobre sobre("Versão: 01/02/2026 14:05");
    sobre.mostrar();
    HWND janela = sobre.janela();
    const UINT dpi = sobre.dpi();

    const RECT rotulo = Area(janela, TfrmSobre::lblMensagem);
    EXPECT_EQ(rotulo.left, escalar(164, dpi));
    EXPECT_EQ(rotulo.top, escalar(125, dpi));
    EXPECT_EQ(rotulo.right - rotulo.left, escalar(299, dpi));
    // Every line of the wrapped message shows, within the frame.
    HWND controleRotulo = ::GetDlgItem(janela, TfrmSobre::lblMensagem);
    // A fresh DC holds the default system font, so the label's own font is selected before
    // measuring and the old one is put back before the release.
    HDC dc = ::GetDC(controleRotulo);
    HGDIOBJ antiga = ::SelectObject(
        dc, reinterpret_cast<HFONT>(::SendMessageW(controleRotulo, WM_GETFONT, 0, 0)));
    const std::wstring mensagem = L"O seu assistente pessoal do sistema melkora Zazivid";
    // DT_CALCRECT draws nothing: it keeps the width given here and sets the bottom to the wrapped
    // text's height, which is the height needed because the top is 0.
    RECT necessario{0, 0, rotulo.right - rotulo.left, 0};
    ::DrawTextW(dc, mensagem.c_str(), -1, &necessario, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    ::SelectObject(dc, antiga);
    ::ReleaseDC(controleRotulo, dc);
    EXPECT_GE(rotulo.bottom - rotulo.top, necessario.bottom);
    EXPECT_GE(rotulo.bottom - rotulo.top, escalar(16, dpi));
    // The lower limit is 11 + 158 = 169 in design units; with the top at 125, the label may be at
    // most 44 high.
    EXPECT_LE(rotulo.bottom, escalar(11 + 158, dpi));

    const RECT botao = Area(janela, TfrmSobre::btnFechar);
    EXPECT_EQ(botao.left, escalar(406, dpi));
    EXPECT_EQ(botao.top, escalar(175, dpi));
    EXPECT_EQ(botao.right - botao.left, escalar(75, dpi));
    EXPECT_EQ(botao.bottom - botao.top, escalar(27, dpi));
    HWND controleBotao = ::GetDlgItem(janela, TfrmSobre::btnFechar);
    const auto glifo =
        reinterpret_cast<HICON>(::SendMessageW(controleBotao, BM_GETIMAGE, IMAGE_ICON, 0));
    ASSERT_NE(glifo, nullptr);
    ICONINFO info{};
    // GetIconInfo hands over new bitmaps that the caller must delete. A monochrome icon has no
    // colour bitmap, so the mask is measured instead.
    ASSERT_TRUE(::GetIconInfo(glifo, &info));
    BITMAP bitmap{};
    ::GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    EXPECT_GE(bitmap.bmWidth, escalar(10, dpi));
    EXPECT_LE(bitmap.bmWidth, escalar(16, dpi));
    RecordProperty("glifo", static_cast<int>(bitmap.bmWidth));
    SIZE ideal{};
    // This message exists only in version 6 of the common controls, which is why the manifest's
    // context is needed. The ideal size covers glyph and caption together.
    ASSERT_TRUE(
        ::SendMessageW(controleBotao, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)));
    EXPECT_LE(ideal.cx, botao.right - botao.left);
    EXPECT_LE(ideal.cy, botao.bottom - botao.top);
}

}  // namespace
}  // namespace melkora::platform::windows
