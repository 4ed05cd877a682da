#pragma once

#include <string>

#include "platform/windows/Formulario.h"

namespace melkora::platform::windows {

// The self-update notice: a fixed window without border icons, 540 x 80 with its frame, at the
// top left corner of the screen.
class TfrmMensagemConfirmarGenerica : public Formulario {
public:
    static constexpr const wchar_t* kClasse = L"TfrmMensagemConfirmarGenerica";
    enum Id : int { lblMensagem = 100 };

    explicit TfrmMensagemConfirmarGenerica(const std::string& mensagem);
    ~TfrmMensagemConfirmarGenerica() override;

    // Shows it non-modal and paints it whole at once.
    void mostrar();
};

}  // namespace melkora::platform::windows
