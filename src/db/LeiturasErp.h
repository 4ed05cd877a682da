#pragma once

#include <cstdint>
#include <string>

#include "platform/firebird/Banco.h"

namespace melkora::db {

// Login name (NM_ACESSO) of a user; empty when there is none.
std::string ObterNomeAcesso(std::int32_t usuario, fb::Conexao& conexao);
// ERP version recorded in the database, or "Versao Inicial".
std::string ObterVersaoErp(fb::Conexao& conexao);

}  // namespace melkora::db
