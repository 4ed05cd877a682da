/*
 * Reads two single values from the ERP database, each through a query that lives only for the
 * call.
 */
#include "db/LeiturasErp.h"

namespace melkora::db {

std::string ObterNomeAcesso(std::int32_t usuario, fb::Conexao& conexao) {
    fb::Consulta consulta(conexao);
    consulta.sql(" select id_usuario, nm_acesso from sis_usuario where id_usuario = " +
                 std::to_string(usuario));
    consulta.abrir();
    return consulta.texto("nm_acesso");
}

std::string ObterVersaoErp(fb::Conexao& conexao) {
    fb::Consulta consulta(conexao);
    consulta.sql(" select tp.versao_erp from tab_parametro tp");
    consulta.abrir();
    std::string versao = consulta.texto("versao_erp");
    // A null, an empty value and a missing row all read as empty text, so each gives the fixed
    // wording.
    return versao.empty() ? "Versao Inicial" : versao;
}

}  // namespace melkora::db
