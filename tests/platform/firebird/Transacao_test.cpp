/*
 * Checks when transactions start, commit and roll back, and what other attachments see of them.
 * Connection `a` does the work in most tests, while `b` counts the committed rows and looks up the
 * active transactions of `a` in the monitoring tables. The client's own view, ativa(), is thus
 * compared with the server's. The default transaction lives as long as a query holds it; a
 * Transacao object lives by its scope or by explicit calls.
 */
#include <gtest/gtest.h>
#include <ibase.h>

#include <chrono>

#include "platform/firebird/Banco.h"
#include "support/BancoTeste.h"

namespace melkora::fb {
namespace {

using teste::BancoTeste;

// Two attachments to one fresh database: `a` under test, `b` watching from outside.
class TransacaoTest : public ::testing::Test {
protected:
    void SetUp() override {
        a.conectar(banco.nome(), banco.parametros());
        b.conectar(banco.nome(), banco.parametros());
        // This query is local, so its end releases the default transaction and the tests start
        // with none active on `a`.
        Consulta id(a);
        id.sql("select current_connection as id from rdb$database");
        id.abrir();
        idA = id.inteiro("id");
    }

    // Read by `b` in a transaction of its own.
    std::int64_t contar(const std::string& sql) {
        // Has to be local: monitoring tables keep one snapshot per transaction, so a query that
        // outlived the call would make later counts repeat the old figures.
        Consulta consulta(b);
        consulta.sql(sql);
        consulta.abrir();
        return consulta.inteiro("qtde");
    }
    std::int64_t usuariosVistosPorB() { return contar("select count(*) as qtde from sis_usuario"); }
    std::int64_t transacoesDeA() {
        // Filtering by attachment leaves out the transaction `b` runs this very query in, so 0
        // means that `a` has none.
        return contar("select count(*) as qtde from mon$transactions where mon$attachment_id = " +
                      std::to_string(idA));
    }

    BancoTeste banco;
    Conexao a{carregarCliente()};
    Conexao b{carregarCliente()};
    std::int64_t idA = 0;
};

TEST_F(TransacaoTest, DefaultTransactionCommitsWhenNoQueryIsOpenOnIt) {
    EXPECT_EQ(transacoesDeA(), 0);
    {
        // On the heap so that it can be destroyed before `leitura`, which an ordinary local
        // declared first could not be.
        auto insercao = std::make_unique<Consulta>(a);
        insercao->sql("insert into sis_usuario (id_usuario) values (1)");
        insercao->executar();
        Consulta leitura(a);
        leitura.sql("select id_usuario from sis_usuario");
        leitura.abrir();
        EXPECT_TRUE(a.transacaoPadrao().ativa());
        // One transaction for two queries: both share the default one.
        EXPECT_EQ(transacoesDeA(), 1);
        EXPECT_EQ(usuariosVistosPorB(), 0);

        insercao.reset();  // the reading query still holds the transaction
        EXPECT_TRUE(a.transacaoPadrao().ativa());
        EXPECT_EQ(usuariosVistosPorB(), 0);

        // The last holder lets go, which commits the insert: `b` goes from 0 rows to 1.
        leitura.fechar();
        EXPECT_FALSE(a.transacaoPadrao().ativa());
        EXPECT_EQ(transacoesDeA(), 0);
        EXPECT_EQ(usuariosVistosPorB(), 1);

        leitura.abrir();  // starts it again on demand
        EXPECT_TRUE(a.transacaoPadrao().ativa());
    }
    EXPECT_FALSE(a.transacaoPadrao().ativa());
    EXPECT_EQ(transacoesDeA(), 0);
}

TEST_F(TransacaoTest, PreparingAloneLeavesNoTransactionOpen) {
    Consulta consulta(a);
    consulta.sql("select id_usuario from sis_usuario");
    consulta.preparar();
    EXPECT_FALSE(a.transacaoPadrao().ativa());
    EXPECT_EQ(transacoesDeA(), 0);
}

TEST_F(TransacaoTest, ExplicitCommitRetainingKeepsTheTransactionActive) {
    Consulta consulta(a);
    consulta.sql("insert into sis_usuario (id_usuario) values (1)");
    consulta.executar();
    // Makes the row visible to `b` but keeps the transaction, so the server still lists one for
    // `a`.
    a.transacaoPadrao().commitRetaining();
    EXPECT_TRUE(a.transacaoPadrao().ativa());
    EXPECT_EQ(usuariosVistosPorB(), 1);
    EXPECT_EQ(transacoesDeA(), 1);
}

TEST_F(TransacaoTest, OwnTransactionCommitsWhenReleasedAndRollsBackOnRequest) {
    {
        Transacao propria(a);
        Consulta consulta(a, propria);
        consulta.sql("insert into sis_usuario (id_usuario) values (1)");
        consulta.executar();
        consulta.fechar();  // an own transaction is not committed by its queries
        EXPECT_TRUE(propria.ativa());
        EXPECT_FALSE(a.transacaoPadrao().ativa());
        EXPECT_EQ(usuariosVistosPorB(), 0);
    }
    // At the end of the scope the query goes first, then `propria`, whose destruction commits row
    // 1.
    EXPECT_EQ(usuariosVistosPorB(), 1);

    Transacao propria(a);
    Consulta consulta(a, propria);
    consulta.sql("insert into sis_usuario (id_usuario) values (2)");
    consulta.executar();
    propria.rollback();
    EXPECT_FALSE(propria.ativa());
    // Still just row 1; row 2 went with the rollback.
    EXPECT_EQ(usuariosVistosPorB(), 1);
}

TEST_F(TransacaoTest, CommitClosesTheCursorsOpenOnIt) {
    banco.script(
        "insert into sis_usuario (id_usuario) values (1);\n"
        "insert into sis_usuario (id_usuario) values (2);\n");
    Transacao propria(a);
    Consulta consulta(a, propria);
    consulta.sql("select id_usuario from sis_usuario");
    consulta.abrir();
    // The cursor stands on the first of two rows, so the end reported after the commit comes from
    // the closing and not from running out of rows.
    EXPECT_FALSE(consulta.fimDados());
    propria.commit();
    EXPECT_TRUE(consulta.fimDados());
    EXPECT_THROW(consulta.proximo(), Erro);
    consulta.abrir();  // and it can be opened again in a new transaction
    EXPECT_GT(consulta.inteiro("id_usuario"), 0);
}

TEST_F(TransacaoTest, ReadCommittedSeesRowsCommittedMeanwhile) {
    Transacao leitura(a);
    Consulta consulta(a, leitura);
    consulta.sql("select count(*) as qtde from sis_usuario");
    consulta.abrir();
    EXPECT_EQ(consulta.inteiro("qtde"), 0);
    banco.executar("insert into sis_usuario (id_usuario) values (1)");
    // A snapshot transaction would count 0 again here; read committed takes in the row committed
    // in between.
    consulta.abrir();  // same transaction, still active
    EXPECT_TRUE(leitura.ativa());
    EXPECT_EQ(consulta.inteiro("qtde"), 1);
}

TEST_F(TransacaoTest, LockConflictFailsAtOnceAndReadersSeeTheLastCommittedVersion) {
    banco.executar("insert into sis_usuario (id_usuario, nm_acesso) values (1, 'antes')");
    Consulta alteracao(b);
    alteracao.sql("update sis_usuario set nm_acesso = 'depois' where id_usuario = 1");
    alteracao.executar();  // uncommitted while the query lives

    Consulta leitura(a);
    leitura.sql("select nm_acesso from sis_usuario where id_usuario = 1");
    leitura.abrir();
    EXPECT_EQ(leitura.texto("nm_acesso"), "antes");
    // Ends the default transaction of `a`, so the update below starts in a new one.
    leitura.fechar();

    Consulta conflito(a);
    conflito.sql("update sis_usuario set nm_acesso = 'outro' where id_usuario = 1");
    const auto inicio = std::chrono::steady_clock::now();
    try {
        conflito.executar();
        FAIL() << "no lock conflict";
    } catch (const Erro& erro) {
        // The general code comes first in the status and the specific one further on, hence
        // contem() for the latter.
        EXPECT_EQ(erro.codigoIsc(), isc_deadlock) << erro.what();
        EXPECT_TRUE(erro.contem(isc_update_conflict)) << erro.what();
    }
    // A transaction that waits for locks would block here, since `alteracao` is not released until
    // this same thread leaves the test.
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(2));
}

}  // namespace
}  // namespace melkora::fb
