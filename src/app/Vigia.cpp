#include "app/UnPrincipal.h"

namespace melkora::app {

void TfrmPrincipal::Timer1Timer() {}

}  // namespace melkora::app
