#include "app/UnPrincipal.h"

namespace melkora::app {

void TfrmPrincipal::VerificarDocumentosPendentes() {}

void TfrmPrincipal::VerificarNFe() {}

}  // namespace melkora::app
