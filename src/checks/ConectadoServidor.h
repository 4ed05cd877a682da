#pragma once

#include "checks/Aviso.h"
#include "db/Sessao.h"

namespace melkora::checks {

// The security notice when no other attachment of the server runs "melkoraConectado.exe".
void VerificarConectadoServidor(db::Sessao& sessao, Aviso& aviso);

}  // namespace melkora::checks
