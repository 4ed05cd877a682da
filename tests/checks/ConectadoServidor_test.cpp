/*
 * Runs the server check against a real database and compares the entries it leaves with the single
 * expected warning. Verificar opens a new session for each run, while the test attaches and
 * detaches other clients around it to change what the check finds.
 */
#include <gtest/gtest.h>

#include <memory>

#include "checks/ConectadoServidor.h"
#include "support/BancoTeste.h"
#include "support/GuardaConectado.h"
#include "support/SessaoConectada.h"

namespace melkora::checks {
namespace {

const std::vector<std::string> kAviso = {
    "1)AVISO DE SEGURANÇA: O aplicativo melkoraConectado não está ativo no servidor e isso pode "
    "comprometer a segurança contra Ransomware. Informe imediatamente ao suporte da melkora."};

std::vector<std::string> Verificar(const teste::BancoTeste& banco) {
    teste::SessaoConectada janela(banco);
    VerificarConectadoServidor(*janela.sessao, janela.aviso);
    EXPECT_EQ(janela.sessao->consultaTrabalho, nullptr);
    return janela.entradas();
}

TEST(ConectadoServidor, GuardAttachmentsOnTheServer) {
    teste::BancoTeste banco(teste::BancoTeste::Modo::Servidor);
    // A skip raised while the helper is being built leaves only the helper's code, so the test
    // body has to return by itself.
    if (IsSkipped()) {
        return;
    }
    const std::string senha = banco.parametros().senha;

    EXPECT_EQ(Verificar(banco), kAviso) << "only this program attached";
    {
        // Other clients, none of them the guard.
        fb::Conexao outra(fb::carregarCliente());
        outra.conectar(banco.nome(), banco.parametros());
        // The path lacks the last letter of the guard's file name: a near match must still warn.
        teste::GuardaConectado parecido(banco.nome(), senha, "C:\\melkora\\melkoraConectado.ex");
        EXPECT_EQ(Verificar(banco), kAviso);
    }
    {
        teste::GuardaConectado guarda(banco.nome(), senha);
        EXPECT_TRUE(Verificar(banco).empty()) << "one guard";
        // Overlaps the first guard, since several matches must silence the warning just as one
        // does.
        teste::GuardaConectado outraGuarda(banco.nome(), senha,
                                           "/opt/melkora/melkoraConectado.exe");
        EXPECT_TRUE(Verificar(banco).empty()) << "two guards";
    }
    EXPECT_EQ(Verificar(banco), kAviso) << "guards gone";
}

TEST(ConectadoServidor, EmbeddedWithOnlyItsOwnAttachment) {
    teste::BancoTeste banco;
    EXPECT_EQ(Verificar(banco), kAviso);
}

}  // namespace
}  // namespace melkora::checks
