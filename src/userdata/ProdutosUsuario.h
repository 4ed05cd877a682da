#pragma once

#include <cstdint>
#include <string>

#include "platform/Plataforma.h"
#include "platform/firebird/Banco.h"

namespace melkora::userdata {

// Rebuilds the rows of CAD_PRODUTO_USUARIO of one user (0: of every user) by mark and sweep,
// in a transaction of its own that commits every product, showing the progress window.
// forcar "S" rebuilds users whose rows an unfinished rebuild left in "A". Returns "OK" or the
// last of "E1" to "E4" set; database errors other than those the codes stand for are thrown.
std::string AtualizarProdutosUsuario(platform::Plataforma& plataforma, std::int32_t usuario,
                                     const std::string& forcar, fb::Conexao& conexao);

// The products query of one user (its id as the only parameter), as the switches ask.
std::string TextoConsultaProdutos(bool restricaoSegmento, bool restricaoVenda);

}  // namespace melkora::userdata
