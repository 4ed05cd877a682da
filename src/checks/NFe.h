#pragma once

#include <string>

#include "checks/Aviso.h"
#include "db/Sessao.h"

namespace melkora::checks {

// The electronic invoices left without an answer, when the invoice monitor
// ("melkoraMonitorDanfe.exe") is in the program folder: up to three numbered entries in one
// item.
void VerificarNFe(db::Sessao& sessao, const std::string& pastaPrograma, Aviso& aviso);

}  // namespace melkora::checks
