/*
 * Turns one user's flag columns into a comma list of department ids. A single query reads the
 * flags, then the walk over kDepartamentos pairs each column with its id, so the table's order is
 * the list's order.
 */
#include "userdata/DepartamentosUsuario.h"

#include <array>
#include <utility>

namespace melkora::userdata {

namespace {

// The user's flag columns and the ERP's built-in department ids, in the order the list is built.
constexpr std::array<std::pair<const char*, const char*>, 8> kDepartamentos{{
    {"ST_OPERACIONAL", "-349"},
    {"ST_COMERCIAL", "-344"},
    {"ST_ADMINISTRATIVO", "-348"},
    {"ST_FINANCEIRO", "-345"},
    {"ST_COMPRA", "-343"},
    {"ST_FATURAMENTO", "-346"},
    {"ST_OS", "-347"},
    {"ST_RH", "-350"},
}};

}  // namespace

std::string ObterDepartamentosUsuario(std::int32_t usuario, fb::Conexao& conexao) {
    fb::Consulta consulta(conexao);
    consulta.sql(
        " select ST_OPERACIONAL, ST_COMERCIAL, ST_ADMINISTRATIVO, ST_FINANCEIRO, ST_COMPRA, "
        "ST_FATURAMENTO, ST_OS, ST_RH from sis_usuario where id_usuario = " +
        std::to_string(usuario));
    consulta.abrir();

    std::string lista;
    // Each column named in the table must also be in the select above. With only ST_COMERCIAL and
    // ST_RH at "S" the list is "-344,-350"; with no "S" it is empty.
    for (const auto& [coluna, departamento] : kDepartamentos) {
        if (consulta.texto(coluna) == "S") {
            if (!lista.empty()) {
                lista += ",";
            }
            lista += departamento;
        }
    }
    return lista;
}

}  // namespace melkora::userdata
