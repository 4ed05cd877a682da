#include "userdata/ProdutosUsuario.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Encerramento.h"
#include "support/BancoTeste.h"
#include "support/PlataformaFalsa.h"
#include "support/ProxyTcp.h"

extern char** environ;

namespace melkora::userdata {
namespace {

using namespace std::chrono_literals;
using Estado = platform::Ui::MedidorProgresso;
using Linhas = std::map<int, std::string>;  // product id -> ST_SITUACAO
using Relogio = std::chrono::steady_clock;

const std::string kTitulo = "Atualizando tabela de produtos do usuário ";

// Segment flags CT_OUTROS_2 to CT_OUTROS_9 as eight characters; '-' is NULL.
struct UsuarioTeste {
    int id;
    std::string acesso;
    std::string segmento;  // ST_RESTRICAO_PRO_SEG, "" for NULL
    std::string venda;     // ST_RESTRICAO_PRO_VENDA, "" for NULL
    std::string segmentos = "--------";
};

struct ProdutoTeste {
    int id;
    std::string segmentos = "--------";
    std::string venda{};  // ST_VENDA, "" for NULL
};

std::string literal(const std::string& valor) {
    return valor.empty() || valor == "-" ? "null" : "'" + valor + "'";
}

std::string colunasSegmento() {
    std::string colunas;
    for (int coluna = 2; coluna <= 9; ++coluna) {
        colunas += ", CT_OUTROS_" + std::to_string(coluna);
    }
    return colunas;
}

std::string valoresSegmento(const std::string& segmentos) {
    std::string valores;
    for (char flag : segmentos) {
        valores += ", " + literal(std::string(1, flag));
    }
    return valores;
}

class ProdutosUsuarioBase : public ::testing::Test {
protected:
    explicit ProdutosUsuarioBase(teste::BancoTeste::Modo modo = teste::BancoTeste::Modo::Embutido)
        : banco(modo) {}

    void SetUp() override {
        if (IsSkipped()) {
            return;
        }
        conexao.conectar(banco.nome(), banco.parametros());
    }

    void usuario(const UsuarioTeste& u) const {
        banco.executar(
            "insert into SIS_USUARIO (ID_USUARIO, NM_USUARIO, NM_ACESSO, ST_RESTRICAO_PRO_SEG, "
            "ST_RESTRICAO_PRO_VENDA" +
            colunasSegmento() + ") values (" + std::to_string(u.id) + ", 'Nome " + u.acesso +
            "', '" + u.acesso + "', " + literal(u.segmento) + ", " + literal(u.venda) +
            valoresSegmento(u.segmentos) + ")");
    }

    void produto(const ProdutoTeste& p) const {
        banco.executar("insert into CAD_PRODUTO (ID_PRODUTO, ST_VENDA" + colunasSegmento() +
                       ") values (" + std::to_string(p.id) + ", " + literal(p.venda) +
                       valoresSegmento(p.segmentos) + ")");
    }

    void linhas(int idUsuario, const Linhas& linhas) const {
        for (const auto& [idProduto, situacao] : linhas) {
            banco.executar(
                "insert into CAD_PRODUTO_USUARIO (ID_USUARIO, ID_PRODUTO, ST_SITUACAO) values (" +
                std::to_string(idUsuario) + ", " + std::to_string(idProduto) + ", '" + situacao +
                "')");
        }
    }

    Linhas lerLinhas(int idUsuario) {
        Linhas lidas;
        fb::Consulta consulta(conexao);
        consulta.sql("select ID_PRODUTO, ST_SITUACAO from CAD_PRODUTO_USUARIO where ID_USUARIO = " +
                     std::to_string(idUsuario) + " order by ID_PRODUTO");
        for (consulta.abrir(); !consulta.fimDados(); consulta.proximo()) {
            lidas[static_cast<int>(consulta.inteiro("ID_PRODUTO"))] = consulta.texto("ST_SITUACAO");
        }
        return lidas;
    }

    std::string atualizar(int idUsuario, const std::string& forcar = "N") {
        return atualizar(falsa, idUsuario, forcar);
    }
    std::string atualizar(teste::PlataformaFalsa& plataforma, int idUsuario,
                          const std::string& forcar) {
        return AtualizarProdutosUsuario(plataforma.plataforma, idUsuario, forcar, conexao);
    }

    // A second connection holding an uncommitted statement (a row lock) until released.
    struct Bloqueio {
        Bloqueio(const teste::BancoTeste& banco, const std::string& sql) {
            conexao.conectar(banco.nome(), banco.parametros());
            transacao.emplace(conexao);
            comando.emplace(conexao, *transacao);
            comando->sql(sql);
            comando->executar();
        }
        ~Bloqueio() {
            comando.reset();
            transacao->rollback();
        }
        fb::Conexao conexao{fb::carregarCliente()};
        std::optional<fb::Transacao> transacao;
        std::optional<fb::Consulta> comando;
    };

    // Stands for another connection marking rows "A" between a deletion and the count after it:
    // every "A" row deleted comes back as another "A" row of the same user.
    void remarcarAoApagar() const {
        banco.executar(
            "create trigger TESTE_REMARCA for CAD_PRODUTO_USUARIO after delete as begin "
            "if (old.ST_SITUACAO = 'A' and old.ID_PRODUTO < 1000000) then "
            "insert into CAD_PRODUTO_USUARIO (ID_USUARIO, ID_PRODUTO, ST_SITUACAO) values "
            "(old.ID_USUARIO, old.ID_PRODUTO + 1000000, 'A'); end");
    }

    teste::BancoTeste banco;
    teste::PlataformaFalsa falsa;
    fb::Conexao conexao{fb::carregarCliente()};
};

class ProdutosUsuario : public ProdutosUsuarioBase {};

TEST_F(ProdutosUsuario, RebuildsOneUserAsItsSwitchesAndFlagsSay) {
    struct Caso {
        const char* nome;
        UsuarioTeste usuario;
        std::vector<ProdutoTeste> produtos;
        Linhas antes;
        std::string forcar;
        Linhas depois;
        std::string resultado;
        bool avanca;  // the gauge reaches 100 % for a restricted user rebuilt
    };
    const Caso casos[] = {
        {"kept, inserted, re-stamped and swept",
         {7, "ana", "S", "N", "S-------"},
         {{10, "S-------"}, {11, "N-------"}, {12, "S-------"}, {13, "S-------"}},
         {{10, "I"}, {11, "M"}, {12, "M"}},
         "N",
         {{10, "M"}, {12, "M"}, {13, "I"}},
         "OK",
         true},
        {"segment restriction without any segment of the user allows nothing",
         {7, "ana", "S", "", "NNNNNNNN"},
         {{10, "SSSSSSSS"}, {11, "SSSSSSSS", "S"}},
         {{10, "M"}, {11, "I"}},
         "N",
         {},
         "OK",
         true},
        {"any one of the eight segments shared allows the product",
         {7, "ana", "S", "", "N--S---S"},
         {{10, "---S----"}, {11, "S-------"}, {12, "-------S"}, {13, "--S-----"}, {14, "SSNNSSSN"}},
         {},
         "N",
         {{10, "I"}, {12, "I"}},
         "OK",
         true},
        {"sale restriction allows only products exactly 'S' for sale",
         {7, "ana", "N", "S"},
         {{10, "--------", "S"}, {11, "--------", "N"}, {12}, {13, "--------", "s"}},
         {{11, "M"}},
         "N",
         {{10, "I"}},
         "OK",
         true},
        {"both restrictions together",
         {7, "ana", "S", "S", "S-------"},
         {{10, "S-------", "S"}, {11, "S-------", "N"}, {12, "N-------", "S"}},
         {},
         "N",
         {{10, "I"}},
         "OK",
         true},
        {"unrestricted user loses every row, 'A' ones too",
         {7, "ana", "N", ""},
         {{10, "S-------", "S"}},
         {{10, "A"}, {11, "I"}, {12, "M"}},
         "N",
         {},
         "OK",
         false},
        {"switches other than exactly 'S' do not restrict",
         {7, "ana", "s", "Y", "SSSSSSSS"},
         {{10, "SSSSSSSS", "S"}},
         {{10, "M"}},
         "N",
         {},
         "OK",
         false},
        {"rows left in 'A' block a rebuild that is not forced",
         {7, "ana", "N", "S"},
         {{10, "--------", "S"}, {12, "--------", "S"}},
         {{10, "A"}, {11, "M"}},
         "N",
         {{10, "A"}, {11, "M"}},
         "E2",
         false},
        {"a lower-case 's' does not force",
         {7, "ana", "N", "S"},
         {{10, "--------", "S"}},
         {{10, "A"}},
         "s",
         {{10, "A"}},
         "E2",
         false},
        {"a forced rebuild goes over rows left in 'A'",
         {7, "ana", "N", "S"},
         {{10, "--------", "S"}, {12, "--------", "S"}},
         {{10, "A"}, {11, "M"}},
         "S",
         {{10, "M"}, {12, "I"}},
         "OK",
         true},
        {"a listed product with id 0 is kept",
         {7, "ana", "N", "S"},
         {{0, "--------", "S"}, {5, "--------", "S"}},
         {{0, "I"}},
         "N",
         {{0, "M"}, {5, "I"}},
         "OK",
         true},
    };
    const Linhas doOutro = {{10, "A"}, {11, "I"}, {13, "M"}};

    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        banco.executar("delete from CAD_PRODUTO_USUARIO");
        banco.executar("delete from CAD_PRODUTO");
        banco.executar("delete from SIS_USUARIO");
        teste::PlataformaFalsa f;
        usuario(caso.usuario);
        usuario({99, "outro", "N", "S"});
        for (const auto& p : caso.produtos) {
            produto(p);
        }
        linhas(caso.usuario.id, caso.antes);
        linhas(99, doOutro);

        EXPECT_EQ(atualizar(f, caso.usuario.id, caso.forcar), caso.resultado);

        EXPECT_EQ(lerLinhas(caso.usuario.id), caso.depois);
        EXPECT_EQ(lerLinhas(99), doOutro);
        EXPECT_EQ(f.ui.janelasProgresso, 1);
        EXPECT_FALSE(f.ui.progresso);
        EXPECT_EQ(f.ui.titulosProgresso, std::vector<std::string>{kTitulo + "ana"});
        ASSERT_FALSE(f.ui.medidoresProgresso.empty());
        EXPECT_EQ(f.ui.medidoresProgresso.back(),
                  (caso.avanca ? Estado{0, 1, 1, 100} : Estado{0, 1, 0, 0}));
    }
}

TEST_F(ProdutosUsuario, UserWithoutARecordOpensAndClosesTheWindowOnly) {
    linhas(9, {{10, "A"}, {11, "M"}});
    EXPECT_EQ(atualizar(9), "OK");
    EXPECT_EQ(lerLinhas(9), (Linhas{{10, "A"}, {11, "M"}}));
    EXPECT_EQ(falsa.ui.janelasProgresso, 1);
    EXPECT_FALSE(falsa.ui.progresso);
    EXPECT_TRUE(falsa.ui.titulosProgresso.empty());
}

TEST_F(ProdutosUsuario, UserZeroRebuildsEveryUserAndKeepsTheCodeSet) {
    usuario({1, "livre", "N", "N"});
    usuario({2, "vendas", "N", "S"});
    usuario({3, "pendente", "N", "S"});
    usuario({4, "segmento", "S", "N", "-S------"});
    produto({10, "-S------", "S"});
    produto({11, "--------", "N"});
    linhas(1, {{10, "M"}});
    linhas(2, {{11, "M"}});
    linhas(3, {{10, "A"}, {11, "M"}});

    EXPECT_EQ(atualizar(0), "E2");

    EXPECT_EQ(lerLinhas(1), Linhas{});
    EXPECT_EQ(lerLinhas(2), (Linhas{{10, "I"}}));
    EXPECT_EQ(lerLinhas(3), (Linhas{{10, "A"}, {11, "M"}}));
    EXPECT_EQ(lerLinhas(4), (Linhas{{10, "I"}}));
    EXPECT_EQ(falsa.ui.titulosProgresso.size(), 4u);
    EXPECT_EQ(falsa.ui.janelasProgresso, 1);
    EXPECT_FALSE(falsa.ui.progresso);
}

TEST_F(ProdutosUsuario, ALaterCodeReplacesAnEarlierOne) {
    remarcarAoApagar();
    usuario({1, "pendente", "N", "S"});
    usuario({2, "varrido", "N", "S"});
    usuario({3, "limpo", "N", "S"});
    produto({10, "--------", "S"});
    linhas(1, {{10, "A"}});
    linhas(2, {{10, "M"}, {11, "M"}});  // 11 is swept, and comes back as "A"

    const std::string resultado = atualizar(0);

    // The last code set wins, whatever the order the database returned the users in.
    std::string esperado;
    for (const auto& titulo : falsa.ui.titulosProgresso) {
        if (titulo == kTitulo + "pendente") {
            esperado = "E2";
        } else if (titulo == kTitulo + "varrido") {
            esperado = "E3";
        }
    }
    EXPECT_EQ(falsa.ui.titulosProgresso.size(), 3u);
    EXPECT_EQ(resultado, esperado);
    EXPECT_EQ(lerLinhas(2), (Linhas{{10, "M"}, {1000011, "A"}}));
    EXPECT_EQ(lerLinhas(3), (Linhas{{10, "I"}}));
}

TEST_F(ProdutosUsuario, RowsMarkedAgainAfterTheDeletionOfAnUnrestrictedUserGiveE1AndGoOn) {
    remarcarAoApagar();
    usuario({1, "livre", "N", "N"});
    usuario({2, "vendas", "N", "S"});
    produto({10, "--------", "S"});
    linhas(1, {{10, "A"}, {11, "M"}});

    EXPECT_EQ(atualizar(0), "E1");
    EXPECT_EQ(lerLinhas(1), (Linhas{{1000010, "A"}}));
    EXPECT_EQ(lerLinhas(2), (Linhas{{10, "I"}}));
}

// A row locked by another connection: the statement fails at once and no later user is
// processed. Users are inserted in the order the database returns them in a fresh table, so
// each case gets a database of its own: after deletes, the order of a scan is the engine's.
struct CasoBloqueio {
    const char* nome;
    UsuarioTeste bloqueado;
    std::string resultado;
};

// The case's name, for the test list (not its bytes).
void PrintTo(const CasoBloqueio& caso, std::ostream* saida) {
    *saida << caso.nome;
}

class ProdutosUsuarioBloqueio : public ProdutosUsuarioBase,
                                public ::testing::WithParamInterface<CasoBloqueio> {};

TEST_P(ProdutosUsuarioBloqueio, ALockedRowStopsClearAllWithE1AndMarkAllWithE4AtOnce) {
    const CasoBloqueio& caso = GetParam();
    teste::PlataformaFalsa f;
    usuario(caso.bloqueado);
    usuario({2, "seguinte", "N", "S"});
    produto({10, "--------", "S"});
    linhas(1, {{10, "M"}, {11, "I"}});
    linhas(2, {{11, "M"}});
    Bloqueio bloqueio(banco,
                      "update CAD_PRODUTO_USUARIO set ST_SITUACAO = 'M' where ID_USUARIO = 1 "
                      "and ID_PRODUTO = 11");

    const auto inicio = Relogio::now();
    EXPECT_EQ(atualizar(f, 0, "N"), caso.resultado);
    EXPECT_LT(Relogio::now() - inicio, 10s);

    EXPECT_EQ(lerLinhas(1), (Linhas{{10, "M"}, {11, "I"}}));
    EXPECT_EQ(lerLinhas(2), (Linhas{{11, "M"}}));
    EXPECT_EQ(f.ui.titulosProgresso, std::vector<std::string>{kTitulo + caso.bloqueado.acesso});
    EXPECT_FALSE(f.ui.progresso);
}

INSTANTIATE_TEST_SUITE_P(ProdutosUsuario, ProdutosUsuarioBloqueio,
                         ::testing::Values(CasoBloqueio{"ClearAll", {1, "livre", "N", "N"}, "E1"},
                                           CasoBloqueio{
                                               "MarkAll", {1, "restrito", "N", "S"}, "E4"}),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST_F(ProdutosUsuario, ALockMetInTheProductLoopIsAnErrorThatReachesTheCaller) {
    usuario({7, "ana", "N", "S"});
    for (int id = 10; id <= 14; ++id) {
        produto({id, "--------", "S"});
    }
    linhas(7, {{10, "I"}, {11, "M"}, {14, "M"}});
    // Another connection is inserting the row of product 12, not committed yet.
    Bloqueio bloqueio(banco,
                      "insert into CAD_PRODUTO_USUARIO (ID_USUARIO, ID_PRODUTO, ST_SITUACAO) "
                      "values (7, 12, 'I')");

    const auto inicio = Relogio::now();
    EXPECT_THROW(atualizar(7), fb::Erro);
    EXPECT_LT(Relogio::now() - inicio, 10s);

    // Every product before the lock was committed on its own; the rest stays "A".
    EXPECT_EQ(lerLinhas(7), (Linhas{{10, "M"}, {11, "M"}, {14, "A"}}));
    EXPECT_FALSE(falsa.ui.progresso);
    EXPECT_EQ(falsa.ui.janelasProgresso, 1);
}

// The products query returns a product twice when CAD_PRODUTO has no primary key: the first
// time inserts or keeps the row, the second time keeps it. Without the key of
// CAD_PRODUTO_USUARIO either, no second row is inserted.
TEST_F(ProdutosUsuario, AProductReturnedTwiceIsInsertedThenKept) {
    for (const char* tabela : {"CAD_PRODUTO", "CAD_PRODUTO_USUARIO"}) {
        std::string chave;
        {
            fb::Consulta consulta(conexao);
            consulta.sql(
                "select trim(RDB$CONSTRAINT_NAME) as NOME from RDB$RELATION_CONSTRAINTS where "
                "RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' and RDB$RELATION_NAME = '" +
                std::string(tabela) + "'");
            consulta.abrir();
            chave = consulta.texto("NOME");
        }
        ASSERT_FALSE(chave.empty());
        banco.executar("alter table " + std::string(tabela) + " drop constraint " + chave);
    }
    usuario({7, "ana", "N", "S"});
    for (int id : {10, 10, 11, 11, 12}) {
        produto({id, "--------", "S"});
    }
    linhas(7, {{11, "I"}, {13, "M"}});

    EXPECT_EQ(atualizar(7), "OK");

    EXPECT_EQ(lerLinhas(7), (Linhas{{10, "M"}, {11, "M"}, {12, "I"}}));
    fb::Consulta contagem(conexao);
    contagem.sql("select count(*) as QTDE from CAD_PRODUTO_USUARIO");
    contagem.abrir();
    EXPECT_EQ(contagem.inteiro("QTDE"), 3);
}

// On both engines: the embedded one checks each keep's row count, through the server the
// user's rows are read again after the loop.
class ProdutosUsuarioMotor : public ProdutosUsuarioBase,
                             public ::testing::WithParamInterface<teste::BancoTeste::Modo> {
protected:
    ProdutosUsuarioMotor() : ProdutosUsuarioBase(GetParam()) {}
};

INSTANTIATE_TEST_SUITE_P(ProdutosUsuario, ProdutosUsuarioMotor,
                         ::testing::Values(teste::BancoTeste::Modo::Embutido,
                                           teste::BancoTeste::Modo::Servidor),
                         [](const auto& info) {
                             return info.param == teste::BancoTeste::Modo::Embutido ? "Embutido"
                                                                                    : "Servidor";
                         });

// Another transaction, committed while the product loop runs, deletes a listed row and inserts
// one the user did not have: each ends as a lookup made at the product's turn would leave it.
// The trigger fires when product 10 is inserted, after the user's rows were read.
TEST_P(ProdutosUsuarioMotor,
       RowsChangedByAnotherTransactionDuringTheLoopEndAsALookupThenWouldLeave) {
    if (IsSkipped()) {
        return;
    }
    banco.executar(
        "create trigger TESTE_OUTRA for CAD_PRODUTO_USUARIO after insert as begin "
        "if (new.ID_PRODUTO = 10) then in autonomous transaction do begin "
        "delete from CAD_PRODUTO_USUARIO where ID_USUARIO = 7 and ID_PRODUTO = 12; "
        "insert into CAD_PRODUTO_USUARIO (ID_USUARIO, ID_PRODUTO, ST_SITUACAO) "
        "values (7, 13, 'X'); end end");
    usuario({7, "ana", "N", "S"});
    for (int id = 10; id <= 15; ++id) {
        produto({id, "--------", id == 11 ? "N" : "S"});
    }
    linhas(7, {{11, "M"}, {12, "M"}, {14, "I"}});

    EXPECT_EQ(atualizar(7), "OK");

    EXPECT_EQ(lerLinhas(7), (Linhas{{10, "I"}, {12, "I"}, {13, "M"}, {14, "M"}, {15, "I"}}));
}

// Every ERP server runs the rebuild: it writes with the keep, insert, mark, sweep and clear
// statements and nothing else (no block that an older server would refuse). What the
// connection has prepared is seen from a trigger, whenever a row is kept or inserted.
TEST_F(ProdutosUsuario, WritesOnlyWithStatementsEveryServerAccepts) {
    usuario({7, "ana", "N", "S"});
    for (int id = 10; id <= 13; ++id) {
        produto({id, "--------", "S"});
    }
    linhas(7, {{10, "I"}, {11, "M"}});
    banco.executar("create table TESTE_SQL (TEXTO varchar(2000))");
    for (const char* evento : {"update", "insert"}) {
        banco.executar(std::string("create trigger TESTE_SQL_") + evento +
                       " for CAD_PRODUTO_USUARIO after " + evento +
                       " as begin in autonomous transaction do insert into TESTE_SQL select "
                       "distinct cast(substring(MON$SQL_TEXT from 1 for 2000) as varchar(2000)) "
                       "from MON$STATEMENTS where MON$ATTACHMENT_ID = CURRENT_CONNECTION; end");
    }

    EXPECT_EQ(atualizar(7), "OK");
    EXPECT_EQ(lerLinhas(7), (Linhas{{10, "M"}, {11, "M"}, {12, "I"}, {13, "I"}}));

    const std::set<std::string> permitidos = {
        " delete from cad_produto_usuario where id_usuario = ?",
        " update cad_produto_usuario set st_situacao = 'A' where id_usuario = ?",
        " INSERT INTO CAD_PRODUTO_USUARIO (ID_USUARIO, ID_PRODUTO, ST_SITUACAO) VALUES (?,?,'I')",
        " update cad_produto_usuario cpu set cpu.st_situacao = 'M' where cpu.id_usuario = ? and "
        "cpu.id_produto = ?",
        " delete from cad_produto_usuario cpu where cpu.st_situacao = 'A' and cpu.id_usuario = ?",
        " update cad_produto_usuario set st_situacao = 'M' where id_usuario = ? and st_situacao = "
        "'A'",
    };
    std::set<std::string> vistos;
    fb::Consulta consulta(conexao);
    consulta.sql("select distinct TEXTO from TESTE_SQL");
    for (consulta.abrir(); !consulta.fimDados(); consulta.proximo()) {
        const std::string texto = consulta.texto("TEXTO");
        if (texto.find("TESTE_SQL") == std::string::npos &&
            texto.find("select") == std::string::npos) {
            vistos.insert(texto);
        }
    }
    EXPECT_FALSE(vistos.empty());
    for (const std::string& texto : vistos) {
        EXPECT_TRUE(permitidos.count(texto)) << texto;
    }
}

// Many rows, two restricted users rebuilt together (user 0): each user's list is its own.
TEST_F(ProdutosUsuario, ManyRowsOfTwoUsersAreRebuiltEachFromItsOwnRows) {
    usuario({1, "pares", "S", "N", "S-------"});
    usuario({2, "vendas", "N", "S"});
    // Products 1 to 3,000: the first segment on the even ones, for sale when not a multiple of 3.
    banco.executar(
        "insert into CAD_PRODUTO (ID_PRODUTO, ST_VENDA, CT_OUTROS_2) with recursive D (N) as "
        "(select 0 from RDB$DATABASE union all select N + 1 from D where N < 9) select ID, "
        "iif(mod(ID, 3) = 0, 'N', 'S'), iif(mod(ID, 2) = 0, 'S', 'N') from (select 1 + M.N * "
        "1000 + C.N * 100 + X.N * 10 + U.N as ID from D M cross join D C cross join D X cross "
        "join D U where M.N < 3)");
    // User 1 lists the multiples of 4 and of 5; user 2 the multiples of 7 up to 3,500.
    banco.executar(
        "insert into CAD_PRODUTO_USUARIO (ID_USUARIO, ID_PRODUTO, ST_SITUACAO) select 1, "
        "ID_PRODUTO, 'M' from CAD_PRODUTO where mod(ID_PRODUTO, 4) = 0 or mod(ID_PRODUTO, 5) = 0");
    banco.executar(
        "insert into CAD_PRODUTO_USUARIO (ID_USUARIO, ID_PRODUTO, ST_SITUACAO) with recursive "
        "S (N) as (select 7 from RDB$DATABASE union all select N + 7 from S where N < 3500) "
        "select 2, N, 'I' from S");

    EXPECT_EQ(atualizar(0), "OK");

    Linhas pares;
    Linhas vendas;
    for (int id = 1; id <= 3000; ++id) {
        if (id % 2 == 0) {
            pares[id] = id % 4 == 0 || id % 5 == 0 ? "M" : "I";
        }
        if (id % 3 != 0) {
            vendas[id] = id % 7 == 0 ? "M" : "I";
        }
    }
    EXPECT_EQ(lerLinhas(1), pares);
    EXPECT_EQ(lerLinhas(2), vendas);
    EXPECT_EQ(falsa.ui.medidoresProgresso.back(), (Estado{0, 1, 1, 100}));
}

// Asked to end (a signal, the session's end) in the middle of a user's rebuild: the rows not
// reached yet are kept as they are, so no mark outlives the program and no row is lost; the
// next start's rebuild is not refused and finishes the work.
TEST_F(ProdutosUsuario, EndAskedInTheMiddleOfAUserLeavesNoMarkAndLosesNoRow) {
    // 1,000 products, three in four for sale; the even ones listed already, so the multiples
    // of 4 are listed but no longer allowed.
    usuario({9, "vendas", "N", "S"});
    banco.executar(
        "insert into CAD_PRODUTO (ID_PRODUTO, ST_VENDA) with recursive D (N) as (select 0 from "
        "RDB$DATABASE union all select N + 1 from D where N < 9) select ID, iif(mod(ID, 4) = 0, "
        "'N', 'S') from (select 1 + C.N * 100 + X.N * 10 + U.N as ID from D C cross join D X "
        "cross join D U)");
    Linhas antes;
    Linhas completo;
    for (int id = 1; id <= 1000; ++id) {
        if (id % 2 == 0) {
            antes[id] = id % 8 == 0 ? "I" : "M";
        }
        if (id % 4 != 0) {
            completo[id] = antes.count(id) ? "M" : "I";
        }
    }
    // The rules ask once per user, then once before each of the 750 allowed products.
    for (int pedidoNa : {2, 3, 377, 751}) {
        SCOPED_TRACE(pedidoNa);
        banco.executar("delete from CAD_PRODUTO_USUARIO");
        linhas(9, antes);
        teste::PlataformaFalsa f;
        int perguntas = 0;
        f.ui.aoPerguntarPedido = [&] { return ++perguntas >= pedidoNa; };
        try {
            atualizar(f, 9, "N");
            ADD_FAILURE() << "the rebuild went on";
        } catch (const ProgramaEncerrado& fim) {
            EXPECT_EQ(fim.codigo(), 0);
        }
        EXPECT_FALSE(f.ui.progresso);

        // The products before the request as the rebuild leaves them; every other row kept.
        const int feitos = pedidoNa - 2;
        const Linhas interrompidas = lerLinhas(9);
        int processados = 0;
        for (const auto& [produto, situacao] : completo) {
            if (processados++ < feitos) {
                EXPECT_EQ(interrompidas.count(produto) ? interrompidas.at(produto) : "", situacao)
                    << produto;
            }
        }
        for (const auto& [produto, situacao] : antes) {
            EXPECT_TRUE(interrompidas.count(produto)) << produto;
        }
        for (const auto& [produto, situacao] : interrompidas) {
            EXPECT_NE(situacao, "A") << produto;
        }

        EXPECT_EQ(atualizar(9, "N"), "OK");
        Linhas depois;
        for (const auto& [produto, situacao] : completo) {
            depois[produto] = interrompidas.count(produto) ? "M" : "I";
        }
        EXPECT_EQ(lerLinhas(9), depois);
    }
}

// --- the program ended in the middle of the product loop (through the server) ---

const char* const kPedidoFilho = "MELKORA_TESTE_FILHO_PRODUTOS";

// In the child that the test starts, runs one rebuild ("<user id> <database>") before any test
// and ends; the parent kills it in the middle.
class ReconstrucaoNoFilho : public ::testing::Environment {
public:
    void SetUp() override {
        const char* pedido = std::getenv(kPedidoFilho);
        if (pedido == nullptr) {
            return;
        }
        const std::string texto = pedido;
        const auto espaco = texto.find(' ');
        teste::PlataformaFalsa falsa;
        fb::Conexao conexao(fb::carregarCliente());
        conexao.conectar(texto.substr(espaco + 1), {"SYSDBA", teste::BancoTeste::senhaServidor()});
        AtualizarProdutosUsuario(falsa.plataforma, std::stoi(texto.substr(0, espaco)), "N",
                                 conexao);
        std::_Exit(0);
    }
};
::testing::Environment* const kReconstrucaoNoFilho =
    ::testing::AddGlobalTestEnvironment(new ReconstrucaoNoFilho);

class ProdutosUsuarioServidor : public ProdutosUsuarioBase {
protected:
    ProdutosUsuarioServidor() : ProdutosUsuarioBase(teste::BancoTeste::Modo::Servidor) {}

    std::int64_t contar(const std::string& sql) {
        fb::Consulta consulta(conexao);
        consulta.sql(sql);
        consulta.abrir();
        return consulta.inteiro("qtde");
    }

    // Starts this test program again as the child that runs the rebuild.
    pid_t iniciarFilho(int idUsuario) {
        const std::string pedido =
            std::string(kPedidoFilho) + "=" + std::to_string(idUsuario) + " " + banco.nome();
        std::vector<char*> ambiente{const_cast<char*>(pedido.c_str())};
        for (char** variavel = environ; *variavel != nullptr; ++variavel) {
            ambiente.push_back(*variavel);
        }
        ambiente.push_back(nullptr);
        std::string programa = "/proc/self/exe";
        std::string filtro = "--gtest_filter=ProdutosUsuarioServidor.*";
        char* argumentos[] = {programa.data(), filtro.data(), nullptr};

        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        posix_spawn_file_actions_addopen(&acoes, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int erro =
            posix_spawn(&pid, programa.c_str(), &acoes, nullptr, argumentos, ambiente.data());
        posix_spawn_file_actions_destroy(&acoes);
        EXPECT_EQ(erro, 0);
        return pid;
    }

    // Until the server has dropped every attachment but ours (and rolled back their work).
    bool esperarSoNossaConexao() {
        const auto limite = Relogio::now() + 30s;
        while (Relogio::now() < limite) {
            if (contar("select count(*) as qtde from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> "
                       "CURRENT_CONNECTION and MON$SYSTEM_FLAG = 0") == 0) {
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
};

// Killed outright (nothing a program can handle), the rebuild leaves its marks: every later
// rebuild that is not forced gives E2.
TEST_F(ProdutosUsuarioServidor, ProgramEndedInTheProductLoopLeavesE2UntilAForcedRebuild) {
    if (IsSkipped()) {
        return;
    }
    // 1,000 products, three in four for sale; the even ones listed already.
    usuario({9, "vendas", "N", "S"});
    banco.executar(
        "insert into CAD_PRODUTO (ID_PRODUTO, ST_VENDA) with recursive D (N) as (select 0 from "
        "RDB$DATABASE union all select N + 1 from D where N < 9) select ID, iif(mod(ID, 4) = 0, "
        "'N', 'S') from (select 1 + C.N * 100 + X.N * 10 + U.N as ID from D C cross join D X "
        "cross join D U)");
    banco.executar(
        "insert into CAD_PRODUTO_USUARIO (ID_USUARIO, ID_PRODUTO, ST_SITUACAO) select 9, "
        "ID_PRODUTO, 'M' from CAD_PRODUTO where mod(ID_PRODUTO, 2) = 0");

    const pid_t filho = iniciarFilho(9);
    ASSERT_GT(filho, 0);
    // Rows "I" exist only once the child is in its product loop.
    const std::string incluidas =
        "select count(*) as qtde from CAD_PRODUTO_USUARIO where ID_USUARIO = 9 and ST_SITUACAO "
        "= 'I'";
    const auto limite = Relogio::now() + 60s;
    while (contar(incluidas) < 20 && Relogio::now() < limite) {
        std::this_thread::sleep_for(2ms);
    }
    ::kill(filho, SIGKILL);
    int estado = 0;
    ASSERT_EQ(::waitpid(filho, &estado, 0), filho);
    ASSERT_TRUE(WIFSIGNALED(estado)) << "the child finished before it was killed";
    ASSERT_TRUE(esperarSoNossaConexao());

    const Linhas interrompidas = lerLinhas(9);
    std::size_t marcadas = 0;
    for (const auto& [produto, situacao] : interrompidas) {
        marcadas += situacao == "A" ? 1 : 0;
    }
    ASSERT_GT(marcadas, 0u);
    ASSERT_LT(marcadas, interrompidas.size());

    EXPECT_EQ(atualizar(9, "N"), "E2");
    EXPECT_EQ(lerLinhas(9), interrompidas);

    EXPECT_EQ(atualizar(9, "S"), "OK");
    Linhas esperadas;
    for (int id = 1; id <= 1000; ++id) {
        if (id % 4 != 0) {
            esperadas[id] = interrompidas.count(id) ? "M" : "I";
        }
    }
    EXPECT_EQ(lerLinhas(9), esperadas);
}

// Asked to end in the middle of a user with 5,000 listed products, the server reached through a
// link that adds 0.5 ms each way: the rows not reached yet go back in time for the commit to
// come before the forced end (1.5 s after the request), whatever their number, and the next
// start is quiet.
TEST_F(ProdutosUsuarioServidor, EndAskedThroughASlowLinkLeavesNoMarkWithinTheForcedEnd) {
    if (IsSkipped()) {
        return;
    }
    usuario({9, "vendas", "N", "S"});
    banco.executar(
        "insert into CAD_PRODUTO (ID_PRODUTO, ST_VENDA) with recursive D (N) as (select 0 from "
        "RDB$DATABASE union all select N + 1 from D where N < 9) select 1 + M.N * 1000 + C.N * "
        "100 + X.N * 10 + U.N, 'S' from D M cross join D C cross join D X cross join D U where "
        "M.N < 5");
    Linhas todas;
    for (int id = 1; id <= 5000; ++id) {
        todas[id] = "M";
    }
    teste::ProxyTcp enlace(3050);
    enlace.retardar(std::chrono::microseconds(500));
    std::string nome = banco.nome();
    nome.insert(nome.find(':'), "/" + std::to_string(enlace.porta()));

    // The rules ask once per user, then once before each of the 5,000 products.
    for (int pedidoNa : {2, 301, 2001}) {
        SCOPED_TRACE(pedidoNa);
        banco.executar("delete from CAD_PRODUTO_USUARIO");
        banco.executar(
            "insert into CAD_PRODUTO_USUARIO (ID_USUARIO, ID_PRODUTO, ST_SITUACAO) select 9, "
            "ID_PRODUTO, 'M' from CAD_PRODUTO");
        fb::Conexao lenta(fb::carregarCliente());
        lenta.conectar(nome, banco.parametros());
        teste::PlataformaFalsa f;
        int perguntas = 0;
        Relogio::time_point pedido{};
        f.ui.aoPerguntarPedido = [&] {
            if (++perguntas < pedidoNa) {
                return false;
            }
            if (pedido == Relogio::time_point{}) {
                pedido = Relogio::now();
            }
            return true;
        };
        try {
            AtualizarProdutosUsuario(f.plataforma, 9, "N", lenta);
            ADD_FAILURE() << "the rebuild went on";
        } catch (const ProgramaEncerrado& fim) {
            EXPECT_EQ(fim.codigo(), 0);
        }
        const auto parada = Relogio::now() - pedido;
        EXPECT_LT(parada, 1500ms)
            << std::chrono::duration_cast<std::chrono::milliseconds>(parada).count();
        lenta.fechar();

        // The products before the stop kept, the others put back: every row as before.
        EXPECT_EQ(lerLinhas(9), todas);
    }
    // The next start is quiet: no mark left, so its rebuild is not refused.
    EXPECT_EQ(atualizar(9, "N"), "OK");
    EXPECT_EQ(lerLinhas(9), todas);
}

}  // namespace
}  // namespace melkora::userdata
