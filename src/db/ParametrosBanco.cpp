/*
 * Keeps the database credentials and the wording of failures in one place.
 */
#include "db/ParametrosBanco.h"

namespace melkora::db {

fb::ParametrosConexao ParametrosBanco(const config::Configuracoes& configuracoes) {
    fb::ParametrosConexao parametros;
    parametros.usuario = configuracoes.usuarioBanco;
    parametros.senha = configuracoes.senhaBanco;
    return parametros;
}

std::string MotivoFalhaBanco(const std::exception& erro) {
    // The reference keeps the dynamic type, so a database error passed as std::exception still
    // shows its own class.
    if (const auto* fb = dynamic_cast<const fb::Erro*>(&erro)) {
        return fb->classe() + ": " + fb->what();
    }
    return std::string("Exception: ") + erro.what();
}

}  // namespace melkora::db
