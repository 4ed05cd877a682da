#include "app/UnPrincipal.h"

namespace melkora::app {

void TfrmPrincipal::VerificarPendenciasDepto(bool) {}

void TfrmPrincipal::MonitorarPendenciasDepto() {}

}  // namespace melkora::app
