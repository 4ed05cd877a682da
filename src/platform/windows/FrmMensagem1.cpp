#include "platform/windows/FrmMensagem1.h"

namespace melkora::platform::windows {

namespace {

const DescricaoFonte kFonteMensagem{L"Tahoma", 13};

}  // namespace

TfrmMensagem1::TfrmMensagem1(const std::string& mensagem)
    : Formulario(Modelo{kClasse, "melkora Assistente", WS_OVERLAPPED | WS_CAPTION,
                        WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, 539, 245, false,
                        Posicao::CentroDaTela, DescricaoFonte{L"Tahoma", 11}}) {
    criarControle(L"STATIC", textoJanela(mensagem), SS_LEFT | SS_NOPREFIX, lblMensagem,
                  {8, 8, 513, 169}, &kFonteMensagem);
    criarControle(L"BUTTON", L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, Button1, {440, 210, 90, 25});
}

TfrmMensagem1::~TfrmMensagem1() {
    destruir();
}

void TfrmMensagem1::mostrar() {
    ::ShowWindow(janela(), SW_SHOW);
    // A program in the tray may not take the foreground: then the taskbar button flashes.
    if (!::SetForegroundWindow(janela())) {
        FLASHWINFO piscar{sizeof piscar, janela(), FLASHW_ALL | FLASHW_TIMERNOFG, 0, 0};
        ::FlashWindowEx(&piscar);
    }
    ::BringWindowToTop(janela());
    ::SetFocus(controle(Button1));
}

LRESULT TfrmMensagem1::tratar(UINT mensagem, WPARAM w, LPARAM l) {
    if (mensagem == WM_COMMAND) {
        // Escape (IDCANCEL) does nothing: the window has no cancel button.
        if (LOWORD(w) == IDOK) {
            destruir();
        }
        return 0;
    }
    return Formulario::tratar(mensagem, w, l);
}

}  // namespace melkora::platform::windows
