#include "app/UnPrincipal.h"

namespace melkora::app {

void TfrmPrincipal::VerificarConectadoServidor() {}

}  // namespace melkora::app
