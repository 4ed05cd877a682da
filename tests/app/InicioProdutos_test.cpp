/*
 * Checks how the start-up rebuilds the product list of a restricted user in CAD_PRODUTO_USUARIO.
 * The tests put rows in that table, run FormCreate for user 5 and then look at the fakes and,
 * through situacao, at the table itself. What is found there decides the path: ordinary rows are
 * rebuilt, a row marked 'A' leads to a warning with the sequence going on, and a row locked by
 * another transaction stops the sequence with an error box.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Arquivos.h"
#include "support/BancoTeste.h"
#include "support/InstalacaoErp.h"
#include "support/JanelaTeste.h"
#include "support/PlataformaFalsa.h"

namespace melkora::app {
namespace {

// The product-access step of the start-up sequence, on a restricted user.
class InicioProdutos : public ::testing::Test {
protected:
    void SetUp() override {
        banco.executar(
            "insert into SIS_USUARIO (ID_USUARIO, NM_USUARIO, NM_ACESSO, ST_RESTRICAO_PRO_VENDA) "
            "values (5, 'Bia', 'bia', 'S')");
        banco.executar("insert into CAD_PRODUTO (ID_PRODUTO, ST_VENDA) values (10, 'S')");
        banco.executar("insert into CAD_PRODUTO (ID_PRODUTO, ST_VENDA) values (11, 'S')");
        erp.configurarBanco(banco.nome());
    }

    // Uses a new connection, so it sees only what the start-up committed. A product without a row
    // gives an empty text, which the warning test relies on.
    std::string situacao(int produto) {
        fb::Conexao conexao(fb::carregarCliente());
        conexao.conectar(banco.nome(), banco.parametros());
        fb::Consulta consulta(conexao);
        consulta.sql(
            "select ST_SITUACAO from CAD_PRODUTO_USUARIO where ID_USUARIO = 5 and "
            "ID_PRODUTO = " +
            std::to_string(produto));
        consulta.abrir();
        return consulta.texto("ST_SITUACAO");
    }

    teste::BancoTeste banco;
    teste::InstalacaoErp erp;
    teste::PlataformaFalsa falsa;
};

TEST_F(InicioProdutos, RebuildsTheLoggedInUserWithoutAnyMessage) {
    // Product 10 already has a row, which goes from 'I' to 'M'; product 11 has none and gets a new
    // one with 'I'.
    banco.executar("insert into CAD_PRODUTO_USUARIO values (5, 10, 'I')");
    teste::JanelaTeste frm(falsa.plataforma, erp.ambiente({"5"}));
    frm.FormCreate();

    EXPECT_TRUE(falsa.ui.mensagens.empty());
    EXPECT_EQ(situacao(10), "M");
    EXPECT_EQ(situacao(11), "I");
    EXPECT_EQ(falsa.ui.titulosProgresso,
              std::vector<std::string>{"Atualizando tabela de produtos do usuário bia"});
    EXPECT_FALSE(falsa.ui.progresso);
    EXPECT_TRUE(falsa.ui.timer);
}

TEST_F(InicioProdutos, RowsLeftByAnUnfinishedRebuildShowTheWarningAndTheSequenceGoesOn) {
    banco.executar("insert into CAD_PRODUTO_USUARIO values (5, 10, 'A')");
    teste::JanelaTeste frm(falsa.plataforma, erp.ambiente({"5"}));
    frm.FormCreate();

    ASSERT_EQ(falsa.ui.mensagens.size(), 1u);
    EXPECT_EQ(falsa.ui.mensagens[0],
              (teste::MensagemMostrada{
                  "ATENÇÃO: Não foi possível atualizar as restrições de acesso por produto do seu "
                  "usuário. Execute o processamento para Atualizar a sua lista de produtos, "
                  "marcando a opção para Forçar a atualização.",
                  "Aviso do Sistema", platform::Icone::Aviso}));
    // The leftover 'A' stays and product 11 gets no row: the list is left as it was found.
    EXPECT_EQ(situacao(10), "A");
    EXPECT_EQ(situacao(11), "");
    EXPECT_TRUE(platform::arquivos::arquivoExiste(frm.caminhoArquivoMensagens()));
    EXPECT_TRUE(falsa.ui.timer);
}

TEST_F(InicioProdutos, ALockInTheProductLoopStopsTheSequenceWithTheStandardErrorBox) {
    // This second connection holds an uncommitted row for user 5 and product 11, the same row the
    // rebuild has to write. Its transaction must stay open until FormCreate returns; rolled back
    // earlier, it would cause no conflict.
    fb::Conexao outra(fb::carregarCliente());
    outra.conectar(banco.nome(), banco.parametros());
    fb::Transacao transacao(outra);
    {
        fb::Consulta insercao(outra, transacao);
        insercao.sql("insert into CAD_PRODUTO_USUARIO values (5, 11, 'I')");
        insercao.executar();
    }
    teste::JanelaTeste frm(falsa.plataforma, erp.ambiente({"5"}));
    frm.FormCreate();
    transacao.rollback();

    ASSERT_EQ(falsa.ui.mensagens.size(), 1u);
    EXPECT_EQ(falsa.ui.mensagens[0].titulo, "melkora Assistente");
    EXPECT_EQ(falsa.ui.mensagens[0].icone, platform::Icone::Erro);
    EXPECT_FALSE(falsa.ui.progresso);
    EXPECT_TRUE(frm.inicioFalhou());  // stays, watching without the sequence
    // The sequence stopped before the notice was written.
    EXPECT_FALSE(platform::arquivos::arquivoExiste(frm.caminhoArquivoMensagens()));
}

}  // namespace
}  // namespace melkora::app
