/*
 * Reads one column, named by the caller, as text from either of two ERP tables. The statements are
 * built through NomeColuna, which throws on a bad name before LerCampo sends anything to the
 * database.
 */
#include "db/LeituraCampos.h"

#include <stdexcept>

namespace melkora::db {

namespace {

// The column name is put into the SQL text as it is: only a plain column name gets there.
const std::string& NomeColuna(const std::string& campo) {
    // The empty name needs its own test, since find_first_not_of returns npos for it too.
    // "NM_ACESSO" passes; "a, b" is refused for its comma and blank.
    const bool valido = !campo.empty() && campo.find_first_not_of(
                                              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                              "0123456789_$") == std::string::npos;
    if (!valido) {
        throw std::invalid_argument("Nome de campo inválido: " + campo);
    }
    return campo;
}

std::string LerCampo(fb::Conexao& conexao, const std::string& sql, const std::string& campo) {
    // The query lives only for this call, so its statement is not kept for the next read.
    fb::Consulta consulta(conexao);
    consulta.sql(sql);
    consulta.abrir();
    return consulta.texto(campo);
}

}  // namespace

std::string SqlLerCampoUsuario(const std::string& campo, std::int32_t usuario) {
    // usuario needs no check: an integer adds only digits and perhaps a minus sign to the SQL.
    return " select " + NomeColuna(campo) + " from SIS_USUARIO" +
           " where ID_USUARIO = " + std::to_string(usuario);
}

std::string LerCampoUsuario(Sessao& sessao, const std::string& campo, std::int32_t usuario) {
    return LerCampo(sessao.conexao(), SqlLerCampoUsuario(campo, usuario), campo);
}

std::string LerCampoParametro(Sessao& sessao, const std::string& campo) {
    const std::string sql =
        " select " + NomeColuna(campo) + " from TAB_PARAMETRO" + " where ID_PARAMETRO = 1";
    return LerCampo(sessao.conexao(), sql, campo);
}

}  // namespace melkora::db
