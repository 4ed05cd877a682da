#include "userdata/DepartamentosUsuario.h"

namespace melkora::userdata {

std::string ObterDepartamentosUsuario(std::int32_t, fb::Conexao&) {
    return "";
}

}  // namespace melkora::userdata
