#pragma once

#include <string>

#include "platform/Plataforma.h"

namespace melkora::update {

// Shows the self-update notice for five seconds (blocking), then closes it.
void MostrarMensagemGenerica(platform::Plataforma& plataforma, const std::string& texto);

}  // namespace melkora::update
