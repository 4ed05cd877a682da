#include "db/ParametrosBanco.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/BancoTeste.h"
#include "support/PastaTemporaria.h"

namespace melkora::db {
namespace {

// The settings' credentials open a real database; a real failed attach reads as the class of
// the error and its message, anything else as "Exception".
TEST(ParametrosBanco, TheSettingsAttachAndAFailureReadsWithItsClass) {
    teste::BancoTeste banco;
    config::Configuracoes configuracoes;
    configuracoes.usuarioBanco = banco.parametros().usuario;
    configuracoes.senhaBanco = banco.parametros().senha;
    const fb::ParametrosConexao parametros = ParametrosBanco(configuracoes);
    EXPECT_EQ(parametros.usuario, configuracoes.usuarioBanco);
    EXPECT_EQ(parametros.senha, configuracoes.senhaBanco);
    fb::Conexao conexao(fb::carregarCliente());
    conexao.conectar(banco.nome(), parametros);
    EXPECT_TRUE(conexao.conectado());
    conexao.fechar();

    const teste::PastaTemporaria pasta;
    fb::Conexao ausente(fb::carregarCliente());
    try {
        ausente.conectar(pasta / "nenhum.fdb", parametros);
        ADD_FAILURE() << "conectou a um banco que não existe";
    } catch (const std::exception& erro) {
        const std::string motivo = MotivoFalhaBanco(erro);
        EXPECT_EQ(motivo.rfind("EIBInterBaseError: ", 0), 0u) << motivo;
        EXPECT_NE(motivo.find(pasta / "nenhum.fdb"), std::string::npos) << motivo;
    }

    EXPECT_EQ(MotivoFalhaBanco(std::runtime_error("sem memória")), "Exception: sem memória");
}

}  // namespace
}  // namespace melkora::db
