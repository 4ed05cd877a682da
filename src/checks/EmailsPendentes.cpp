#include "app/UnPrincipal.h"

namespace melkora::app {

void TfrmPrincipal::VerificarEmailsPendentes() {}

}  // namespace melkora::app
