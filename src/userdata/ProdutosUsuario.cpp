#include "userdata/ProdutosUsuario.h"

namespace melkora::userdata {

std::string AtualizarProdutosUsuario(platform::Plataforma&, std::int32_t, const std::string&,
                                     fb::Conexao&) {
    return "OK";
}

}  // namespace melkora::userdata
