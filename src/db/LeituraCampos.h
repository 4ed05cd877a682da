#pragma once

#include <cstdint>
#include <string>

#include "db/Sessao.h"

namespace melkora::db {

// One column of the user's SIS_USUARIO row as text; empty for null or no row. Only a plain
// column name is accepted (std::invalid_argument otherwise).
std::string LerCampoUsuario(Sessao& sessao, const std::string& campo, std::int32_t usuario);
// One column of TAB_PARAMETRO's row 1, the same way.
std::string LerCampoParametro(Sessao& sessao, const std::string& campo);

// The statement of LerCampoUsuario.
std::string SqlLerCampoUsuario(const std::string& campo, std::int32_t usuario);

}  // namespace melkora::db
