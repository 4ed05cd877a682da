#pragma once

#include <string>

#include "platform/Ui.h"

// The progress window's four operations and its gauge's rules. The window itself lives behind
// the Ui; these functions hold no state of their own.
namespace melkora::userdata {

// The gauge: the current value is always held within the range; a maximum below the minimum,
// or a minimum above the maximum, is refused with std::out_of_range and changes nothing.
class Medidor {
public:
    Medidor() = default;
    explicit Medidor(const platform::Ui::MedidorProgresso& estado);

    void definirPosicao(int posicao);
    void definirMinimo(int minimo);
    void definirMaximo(int maximo);
    void avancar();

    // The state with the percentage done: 0 when the range is empty.
    platform::Ui::MedidorProgresso estado() const;

private:
    int minimo_ = 0;
    int maximo_ = 100;
    int posicao_ = 0;
};

// Creates and shows a new progress window.
void MostrarProgresso(platform::Ui& ui);
// Caption, title and footer lines, and the gauge reset to the new range at its minimum.
// Does nothing when no window exists (the user may have closed it).
void DefinirProgresso(platform::Ui& ui, const std::string& legenda, const std::string& titulo,
                      const std::string& rodape, int minimo, int maximo);
// Adds 1 to the gauge, which stops at its maximum. Does nothing when no window exists.
void AvancarProgresso(platform::Ui& ui);
// Closes and destroys the window; does nothing when none exists.
void FecharProgresso(platform::Ui& ui);

}  // namespace melkora::userdata
