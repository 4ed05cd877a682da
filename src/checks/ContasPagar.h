#pragma once

#include <cstdint>

#include "checks/Aviso.h"
#include "db/Sessao.h"
#include "platform/Regional.h"
#include "platform/firebird/Moeda.h"

namespace melkora::checks {

// The payables due today, for a user of the financial area when the parameters ask for it.
void VerificarContasPagar(db::Sessao& sessao, const platform::Regional& regional, Aviso& aviso);
std::int64_t ContarContasPagarHoje(db::Sessao& sessao);
fb::Moeda SomarContasPagarHoje(db::Sessao& sessao);

}  // namespace melkora::checks
