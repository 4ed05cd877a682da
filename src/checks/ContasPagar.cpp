#include "app/UnPrincipal.h"

namespace melkora::app {

void TfrmPrincipal::VerificarContasPagar() {}

}  // namespace melkora::app

namespace melkora::app {

std::int64_t TfrmPrincipal::ContarContasPagarHoje() {
    return 0;
}

fb::Moeda TfrmPrincipal::SomarContasPagarHoje() {
    return {};
}

}  // namespace melkora::app
