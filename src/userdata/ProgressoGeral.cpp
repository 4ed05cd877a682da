/*
 * Drives the progress window and keeps its gauge consistent. The window holds the only lasting
 * state: an update copies it into a short-lived Medidor, changes it there under the range rules,
 * and hands the result back with a newly computed percentage. MostrarProgresso must come first,
 * since the later calls do nothing without an open window.
 */
#include "userdata/ProgressoGeral.h"

#include <cstdint>
#include <stdexcept>

namespace melkora::userdata {

Medidor::Medidor(const platform::Ui::MedidorProgresso& estado)
    : minimo_(estado.minimo), maximo_(estado.maximo), posicao_(estado.posicao) {}

void Medidor::definirPosicao(int posicao) {
    posicao_ = posicao < minimo_ ? minimo_ : (posicao > maximo_ ? maximo_ : posicao);
}

void Medidor::definirMinimo(int minimo) {
    if (minimo > maximo_) {
        throw std::out_of_range("Valor mínimo do medidor (" + std::to_string(minimo) +
                                ") acima do máximo (" + std::to_string(maximo_) + ")");
    }
    minimo_ = minimo;
    // A raised minimum can overtake the value, so it is clamped again: at 5, a new minimum of 10
    // moves it to 10.
    definirPosicao(posicao_);
}

void Medidor::definirMaximo(int maximo) {
    if (maximo < minimo_) {
        throw std::out_of_range("Valor máximo do medidor (" + std::to_string(maximo) +
                                ") abaixo do mínimo (" + std::to_string(minimo_) + ")");
    }
    maximo_ = maximo;
    definirPosicao(posicao_);
}

void Medidor::avancar() {
    // At the maximum the value stays there; the sum must not overflow on the way.
    if (posicao_ < maximo_) {
        definirPosicao(posicao_ + 1);
    }
}

platform::Ui::MedidorProgresso Medidor::estado() const {
    // Widened to 64 bits before subtracting, because the span of two ints, or the product by 100,
    // can exceed an int. The division truncates: range 2 to 5 at 3 gives 1 * 100 / 3 = 33.
    const std::int64_t faixa = std::int64_t{maximo_} - minimo_;
    const std::int64_t feito = std::int64_t{posicao_} - minimo_;
    const int percentual = faixa == 0 ? 0 : static_cast<int>(feito * 100 / faixa);
    return {minimo_, maximo_, posicao_, percentual};
}

void MostrarProgresso(platform::Ui& ui) {
    ui.abrirJanelaProgresso();
}

void DefinirProgresso(platform::Ui& ui, const std::string& legenda, const std::string& titulo,
                      const std::string& rodape, int minimo, int maximo) {
    if (!ui.janelaProgressoAberta()) {
        return;
    }
    ui.definirLegendaProgresso(legenda);
    ui.definirTituloProgresso(titulo);
    ui.definirRodapeProgresso(rodape);

    // Zeroing the whole gauge first and giving the maximum before the minimum lets any range
    // with 0 <= maximum and minimum <= maximum follow any earlier one.
    Medidor medidor(ui.medidorProgresso());
    // From 200..300 at 250 to a new 10..20: this call stops at 200, the minimum of 0 leaves it
    // there, and the maximum of 0 pulls it to 0. Then the maximum becomes 20, and the minimum of
    // 10 lifts the value to 10.
    medidor.definirPosicao(0);
    medidor.definirMinimo(0);
    medidor.definirMaximo(0);
    ui.exibirMedidorProgresso(medidor.estado());
    // With minimum 30 and maximum 20, the maximum is accepted and the minimum refused, so the
    // window shows 0..20 before the error goes on to the caller.
    try {
        medidor.definirMaximo(maximo);
        medidor.definirMinimo(minimo);
    } catch (const std::out_of_range&) {
        // The window keeps what the gauge took before the refused value.
        ui.exibirMedidorProgresso(medidor.estado());
        throw;
    }
    ui.exibirMedidorProgresso(medidor.estado());
}

void AvancarProgresso(platform::Ui& ui) {
    if (!ui.janelaProgressoAberta()) {
        return;
    }
    Medidor medidor(ui.medidorProgresso());
    medidor.avancar();
    ui.exibirMedidorProgresso(medidor.estado());
}

void FecharProgresso(platform::Ui& ui) {
    if (ui.janelaProgressoAberta()) {
        ui.fecharJanelaProgresso();
    }
}

}  // namespace melkora::userdata
