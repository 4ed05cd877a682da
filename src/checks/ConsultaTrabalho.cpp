/*
 * The guard puts one query in the session's consultaTrabalho, and each abrir reuses that same
 * object, so a result must be read before the next abrir and before the guard is destroyed.
 */
#include "checks/ConsultaTrabalho.h"

namespace melkora::checks {

ConsultaTrabalho::ConsultaTrabalho(db::Sessao& sessao) : sessao_(sessao) {
    sessao_.consultaTrabalho =
        std::make_unique<fb::Consulta>(sessao_.conexao(), sessao_.transacao());
}

ConsultaTrabalho::~ConsultaTrabalho() {
    sessao_.consultaTrabalho.reset();
}

fb::Consulta& ConsultaTrabalho::abrir(const std::string& sql) {
    sessao_.sql = sql;
    sessao_.consultaTrabalho->sql(sessao_.sql);
    sessao_.consultaTrabalho->abrir();
    return *sessao_.consultaTrabalho;
}

}  // namespace melkora::checks
