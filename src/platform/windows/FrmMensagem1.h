#pragma once

#include <string>

#include "platform/windows/Formulario.h"

namespace melkora::platform::windows {

// The department notice window: fixed size, no close box and no system menu; only its OK button
// closes it, which destroys it.
class TfrmMensagem1 : public Formulario {
public:
    static constexpr const wchar_t* kClasse = L"TfrmMensagem1";
    enum Id : int { lblMensagem = 100, Button1 = IDOK };

    explicit TfrmMensagem1(const std::string& mensagem);
    ~TfrmMensagem1() override;

    // Shows it in front of every other program's window, its button focused.
    void mostrar();

protected:
    LRESULT tratar(UINT mensagem, WPARAM w, LPARAM l) override;
};

}  // namespace melkora::platform::windows
