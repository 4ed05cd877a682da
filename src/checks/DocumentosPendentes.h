#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "checks/Aviso.h"
#include "db/Sessao.h"

namespace melkora::checks {

// The date `dias` working days before `inicio` (weekends skipped, no holidays); `inicio` itself
// for 0 or less. Never earlier than 01.01.0001, the first date the database holds.
std::chrono::year_month_day SubtrairDiasUteis(std::int64_t dias,
                                              std::chrono::year_month_day inicio);

// A parameter text read as a whole number (blanks around it allowed); 0 when it is empty or
// not a whole number.
std::int64_t InteiroOuZero(const std::string& texto);

// The user's commercial documents left pending, those waiting for the NFS-e print, and the
// receivables' slips not printed yet.
void VerificarDocumentosPendentes(db::Sessao& sessao, std::chrono::year_month_day hoje,
                                  Aviso& aviso);

}  // namespace melkora::checks
