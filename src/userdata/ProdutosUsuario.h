#pragma once

#include <cstdint>
#include <string>

#include "platform/Plataforma.h"
#include "platform/firebird/Banco.h"

namespace melkora::userdata {

// Rebuilds the user's rows of CAD_PRODUTO_USUARIO; "OK" or "E1" to "E4".
std::string AtualizarProdutosUsuario(platform::Plataforma& plataforma, std::int32_t usuario,
                                     const std::string& forcar, fb::Conexao& conexao);

}  // namespace melkora::userdata
