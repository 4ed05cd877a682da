/*
 * Creates the window and its single label in the constructor; mostrar then shows and draws it
 * without waiting for a message loop.
 */
#include "platform/windows/FrmMensagemConfirmarGenerica.h"

namespace melkora::platform::windows {

TfrmMensagemConfirmarGenerica::TfrmMensagemConfirmarGenerica(const std::string& mensagem)
    : Formulario(Modelo{kClasse, "Aviso do Sistema", WS_OVERLAPPED | WS_CAPTION, 0, 540, 80, true,
                        Posicao::CantoSuperiorEsquerdo, DescricaoFonte{L"Tahoma", 11}}) {
    // SS_NOPREFIX keeps an & in the message as a plain character instead of an underline mark.
    criarControle(L"STATIC", textoJanela(mensagem), SS_LEFT | SS_NOPREFIX, lblMensagem,
                  {8, 16, 517, 72});
}

TfrmMensagemConfirmarGenerica::~TfrmMensagemConfirmarGenerica() {
    destruir();
}

void TfrmMensagemConfirmarGenerica::mostrar() {
    ::ShowWindow(janela(), SW_SHOW);
    ::RedrawWindow(janela(), nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
}

}  // namespace melkora::platform::windows
