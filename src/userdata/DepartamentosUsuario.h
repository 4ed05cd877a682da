#pragma once

#include <cstdint>
#include <string>

#include "platform/firebird/Banco.h"

namespace melkora::userdata {

// Comma list of the user's department ids.
std::string ObterDepartamentosUsuario(std::int32_t usuario, fb::Conexao& conexao);

}  // namespace melkora::userdata
