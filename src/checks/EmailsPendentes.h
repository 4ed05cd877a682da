#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "checks/Aviso.h"
#include "db/Sessao.h"
#include "platform/Regional.h"

namespace melkora::checks {

// The outbox folder under the e-mail folder of the parameters: a trailing "/" or "\" counts
// as the separator; the folder "Caixa de Saída" is found ignoring letter case.
std::string PastaCaixaSaida(const std::string& pastaEmail);

// Message files ("*.cfe", ignoring case, not hidden) of `pasta` written more than an hour
// before `agora`, file times taken at two-second grain. A file that goes away or cannot be
// read meanwhile is skipped.
std::int64_t ContarEmailsParados(const std::string& pasta,
                                 std::chrono::system_clock::time_point agora);

// The messages stopped in the outbox of the parameters' e-mail folder, for a user of billing or
// sales.
void VerificarEmailsPendentes(db::Sessao& sessao, std::chrono::system_clock::time_point agora,
                              const platform::Regional& regional, Aviso& aviso);

}  // namespace melkora::checks
