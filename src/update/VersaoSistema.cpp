#include "app/UnPrincipal.h"

namespace melkora::app {

void TfrmPrincipal::VerificarVersaoSistema() {}

}  // namespace melkora::app
