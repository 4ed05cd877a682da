#pragma once

#include <string>

#include "platform/Ui.h"
#include "platform/windows/Formulario.h"

namespace melkora::platform::windows {

// The progress window: caption, title line, gauge and footer line on a fixed 330 x 96 client
// area. A top-level window of its own, destroyed when it closes, also by its close box; closing
// it never ends the program.
class TfrmProgressoGeral : public Formulario {
public:
    static constexpr const wchar_t* kClasse = L"TfrmProgressoGeral";
    enum Id : int { lblTitulo = 100, ggProgresso, lblRodape };

    TfrmProgressoGeral();
    ~TfrmProgressoGeral() override;

    // Shows it non-modal, centred on the screen, in front, painted whole.
    void mostrar();

    // Each paints its control at once, without running window messages.
    void definirLegenda(const std::string& legenda);
    void definirTitulo(const std::string& titulo);
    void definirRodape(const std::string& rodape);
    void exibirMedidor(const Ui::MedidorProgresso& medidor);
    const Ui::MedidorProgresso& medidor() const { return medidor_; }

private:
    void definirTexto(HWND controle, const std::string& texto);

    Ui::MedidorProgresso medidor_;
};

}  // namespace melkora::platform::windows
