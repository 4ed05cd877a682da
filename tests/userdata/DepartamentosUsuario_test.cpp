/*
 * Checks, against a test database, that a user's eight department flags become a comma-separated
 * list of fixed negative codes in column order, with only an exact 'S' counting as set.
 */
#include "userdata/DepartamentosUsuario.h"

#include <gtest/gtest.h>

#include "support/BancoTeste.h"

namespace melkora::userdata {
namespace {

struct Caso {
    const char* nome;
    const char* flags;  // values of the eight columns, in table order, or nullptr for no row
    const char* lista;
};

TEST(ObterDepartamentosUsuario, ListsTheSetFlagsInColumnOrder) {
    const Caso casos[] = {
        {"all set", "'S','S','S','S','S','S','S','S'", "-349,-344,-348,-345,-343,-346,-347,-350"},
        {"only ST_RH", "'N','N','N','N','N','N','N','S'", "-350"},
        {"commercial and RH", "null,'S','','N','n',null,' ','S'", "-344,-350"},
        {"lower case and blanks", "'s','s',' ','','N',null,'s','s'", ""},
        {"no row", nullptr, ""},
    };
    teste::BancoTeste banco;
    fb::Conexao conexao(fb::carregarCliente());
    conexao.conectar(banco.nome(), banco.parametros());

    std::int32_t usuario = 0;
    for (const Caso& caso : casos) {
        // Advances even when no row is inserted, so each case has its own id and "no row" queries
        // a user that does not exist.
        ++usuario;
        if (caso.flags != nullptr) {
            banco.executar(
                "insert into SIS_USUARIO (ID_USUARIO, ST_OPERACIONAL, ST_COMERCIAL, "
                "ST_ADMINISTRATIVO, ST_FINANCEIRO, ST_COMPRA, ST_FATURAMENTO, ST_OS, ST_RH) "
                "values (" +
                std::to_string(usuario) + ", " + caso.flags + ")");
        }
        // For "commercial and RH", only the second and eighth columns hold 'S', which gives
        // "-344,-350".
        EXPECT_EQ(ObterDepartamentosUsuario(usuario, conexao), caso.lista) << caso.nome;
    }
}

}  // namespace
}  // namespace melkora::userdata
