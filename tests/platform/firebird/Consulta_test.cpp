/*
 * Checks how statements are run and how their values are read, against a real database created for
 * each test. A Consulta takes its SQL text, then optional parameters numbered from 0, and runs
 * through abrir or executar; fields are then read by name as text, integer or Moeda. Rows are
 * walked with proximo until fimDados. Test data goes in through BancoTeste, apart from the
 * connection under test. Failures are expected as Erro, with EIBInterBaseError for those the
 * database reports and EIBClientError for those found before it is asked.
 */
#include <gtest/gtest.h>
#include <ibase.h>

#include <vector>

#include "platform/firebird/Banco.h"
#include "platform/firebird/Criacao.h"
#include "support/BancoTeste.h"

namespace melkora::fb {
namespace {

using teste::BancoTeste;

// Gives each test a new database and one connection to it. The connection is declared after the
// database and is therefore destroyed first, so it is closed before the database goes away.
class ConsultaTest : public ::testing::Test {
protected:
    void SetUp() override { conexao.conectar(banco.nome(), banco.parametros()); }

    // One value through "select <expressao> as v from rdb$database".
    void abrirValor(Consulta& consulta, const std::string& expressao) {
        // The table rdb$database has exactly one row, so the query yields one value. The
        // expression goes into the SQL as written and has to be valid there.
        consulta.sql("select " + expressao + " as v from rdb$database");
        consulta.abrir();
    }

    BancoTeste banco;
    Conexao conexao{carregarCliente()};
};

TEST_F(ConsultaTest, TextOfEachFieldType) {
    struct Caso {
        std::string expressao;
        std::string texto;
    };
    // CHAR comes padded with blanks up to its length in characters, not bytes: 'ção' takes five
    // bytes in UTF-8, yet CHAR(4) adds one blank. NUMERIC shows as many decimals as its scale, and
    // -0.5 keeps its sign although the whole part is zero. Fractions of a second are cut, not
    // rounded: 07:08:09.5 reads as 07:08:09.
    const std::vector<Caso> casos = {
        {"cast(null as varchar(10))", ""},
        {"cast(null as integer)", ""},
        {"cast('abc' as varchar(5))", "abc"},
        {"cast('abc' as char(5))", "abc  "},
        {"cast('S' as char(1) character set utf8)", "S"},
        {"cast(_utf8 'ção' as char(4) character set utf8)", "ção "},
        {"cast('ab' as char(3) character set unicode_fss)", "ab "},
        {"cast(_utf8 'ção' as varchar(4) character set utf8)", "ção"},
        {"cast('' as varchar(5))", ""},
        {"cast(12 as smallint)", "12"},
        {"cast(-7 as integer)", "-7"},
        {"cast(9223372036854775807 as bigint)", "9223372036854775807"},
        {"cast(-9223372036854775808 as bigint)", "-9223372036854775808"},
        {"cast(1234.5 as numeric(18,4))", "1234.5000"},
        {"cast(-0.5 as numeric(15,2))", "-0.50"},
        {"cast(0.05 as numeric(9,3))", "0.050"},
        {"cast(-1.5 as numeric(4,1))", "-1.5"},
        {"cast(0 as numeric(18,4))", "0.0000"},
        {"cast(-92233720368547.75808 as numeric(18,5))", "-92233720368547.75808"},
        {"cast('2024-02-29' as date)", "29.02.2024"},
        {"cast('1858-11-17' as date)", "17.11.1858"},
        {"cast('0001-01-01' as date)", "01.01.0001"},
        {"cast('2024-02-29 13:05:09.1234' as timestamp)", "29.02.2024 13:05:09"},
        {"cast('07:08:09.5' as time)", "07:08:09"},
        {"cast(0.1 as double precision)", "0.1"},
        {"cast(-2.5e20 as double precision)", "-2.5e+20"},
        {"cast(0.1 as float)", "0.1"},
        {"true", "True"},
        {"false", "False"},
        {"cast('texto de blob' as blob sub_type text)", "texto de blob"},
        {"cast(null as blob sub_type text)", ""},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.expressao);
        Consulta consulta(conexao);
        abrirValor(consulta, caso.expressao);
        EXPECT_EQ(consulta.texto("v"), caso.texto);
        // Whether null is expected is taken from the expression itself, so a case with "null"
        // inside a literal or a name would be judged wrongly.
        EXPECT_EQ(consulta.nulo("v"), caso.expressao.find("null") != std::string::npos);
    }
}

TEST_F(ConsultaTest, IntegerOfEachFieldType) {
    struct Caso {
        std::string expressao;
        std::int64_t inteiro;
    };
    // Scaled numbers round to the nearest integer, with halves going away from zero: 2.5 gives 3
    // and -2.5 gives -3, while 2.49 gives 2. Text is read as a whole number, and the blanks that
    // pad the CHAR(6) are ignored.
    const std::vector<Caso> casos = {
        {"cast(null as integer)", 0},
        {"cast(-12 as smallint)", -12},
        {"cast(2147483647 as integer)", 2147483647},
        {"cast(9223372036854775807 as bigint)", 9223372036854775807},
        {"cast(2.5 as numeric(15,2))", 3},
        {"cast(-2.5 as numeric(15,2))", -3},
        {"cast(2.49 as numeric(15,2))", 2},
        {"cast(-0.4999 as numeric(18,4))", 0},
        {"cast('42' as varchar(10))", 42},
        {"cast('-42' as char(6))", -42},
        {"cast(null as varchar(10))", 0},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.expressao);
        Consulta consulta(conexao);
        abrirValor(consulta, caso.expressao);
        EXPECT_EQ(consulta.inteiro("v"), caso.inteiro);
    }
}

TEST_F(ConsultaTest, IntegerOfSomethingElseIsAnError) {
    // Text must be an integer in full, so '4.5' and the empty string are refused, unlike null,
    // which reads as 0. Dates, floating point and booleans have no integer reading at all.
    for (const std::string expressao :
         {"cast('abc' as varchar(10))", "cast('4.5' as varchar(10))", "cast('' as varchar(10))",
          "cast('2024-01-01' as date)", "cast(1.5 as double precision)", "true"}) {
        SCOPED_TRACE(expressao);
        Consulta consulta(conexao);
        // Opening stays outside the try block: the query itself is valid, and the error must come
        // from reading the field.
        abrirValor(consulta, expressao);
        try {
            consulta.inteiro("v");
            FAIL() << "no error";
        } catch (const Erro& erro) {
            EXPECT_EQ(erro.classe(), "EIBClientError");
        }
    }
}

TEST_F(ConsultaTest, CurrencyIsExact) {
    struct Caso {
        std::string expressao;
        std::int64_t decimosDeMilesimo;
    };
    // Moeda counts ten-thousandths. 10.25 in NUMERIC(15,2) is held as 1025 and must be multiplied
    // by 100 to give 102500. With six decimals the value is divided instead: 1.234550 is 1234550,
    // or 12345.5 ten-thousandths, which rounds away from zero to 12346, while 1.234549 stays at
    // 12345.
    const std::vector<Caso> casos = {
        {"cast(null as numeric(18,4))", 0},
        {"cast(1234.5678 as numeric(18,4))", 12345678},
        {"cast(99999999999999.9999 as numeric(18,4))", 999999999999999999},
        {"cast(-0.0001 as numeric(18,4))", -1},
        {"cast(10.25 as numeric(15,2))", 102500},
        {"cast(-10.25 as numeric(15,2))", -102500},
        {"cast(1.234550 as numeric(18,6))", 12346},
        {"cast(-1.234550 as numeric(18,6))", -12346},
        {"cast(1.234549 as numeric(18,6))", 12345},
        {"cast(7 as integer)", 70000},
        {"cast(0.1 as double precision)", 1000},
        {"cast(1.00005 as double precision)", 10001},
        {"cast(-1.00005 as double precision)", -10001},
        {"cast(0.1 as float)", 1000},
        {"cast('12.34' as varchar(10))", 123400},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.expressao);
        Consulta consulta(conexao);
        abrirValor(consulta, caso.expressao);
        EXPECT_EQ(consulta.moeda("v"), Moeda{caso.decimosDeMilesimo});
    }
    Consulta grande(conexao);
    // Turning this integer into ten-thousandths would need 10000 times the largest 64-bit value,
    // so the read must raise an error and not wrap around.
    abrirValor(grande, "cast(9223372036854775807 as bigint)");
    EXPECT_THROW(grande.moeda("v"), Erro);
}

TEST_F(ConsultaTest, SumOfCurrencyColumnIsExactAndEmptySumIsZero) {
    Consulta soma(conexao);
    soma.sql("select sum(vl_baixa) as total from mov_financeiro");
    soma.abrir();
    // SUM over no rows still returns one row, whose value is null. Only nulo tells it from a real
    // zero, since moeda gives 0 and texto an empty string.
    EXPECT_TRUE(soma.nulo("total"));
    EXPECT_EQ(soma.moeda("total"), Moeda{});
    EXPECT_EQ(soma.texto("total"), "");
    soma.fechar();

    banco.script(
        "insert into mov_financeiro (id_mov_financeiro, vl_baixa) values (1, 0.1);\n"
        "insert into mov_financeiro (id_mov_financeiro, vl_baixa) values (2, 0.2);\n"
        "insert into mov_financeiro (id_mov_financeiro, vl_baixa) values (3, 1234567.8901);\n");
    // The SQL text survives fechar, so the query opens again as it was and now sees the new rows.
    // 0.1 + 0.2 + 1234567.8901 makes 1234568.1901 exactly, with no binary rounding.
    soma.abrir();
    EXPECT_EQ(soma.moeda("total"), Moeda{12345681901});
    EXPECT_EQ(soma.texto("total"), "1234568.1901");
}

TEST_F(ConsultaTest, NoRowReadsAsNullFields) {
    Consulta consulta(conexao);
    consulta.sql("select id_usuario, nm_acesso from sis_usuario where id_usuario = -1");
    consulta.abrir();
    // With no row, fields still answer as null instead of raising an error. Code that must tell a
    // missing row from a null column has to ask fimDados.
    EXPECT_TRUE(consulta.fimDados());
    EXPECT_TRUE(consulta.nulo("nm_acesso"));
    EXPECT_EQ(consulta.texto("nm_acesso"), "");
    EXPECT_EQ(consulta.inteiro("id_usuario"), 0);
    EXPECT_EQ(consulta.moeda("id_usuario"), Moeda{});
}

TEST_F(ConsultaTest, RowsInOrderAndFieldsByNameIgnoringCase) {
    banco.script(
        "insert into sis_usuario (id_usuario, nm_acesso) values (2, 'dois');\n"
        "insert into sis_usuario (id_usuario, nm_acesso) values (1, 'um');\n"
        "insert into sis_usuario (id_usuario, nm_acesso) values (3, 'tres');\n");
    Consulta consulta(conexao);
    consulta.sql("select u.id_usuario, u.nm_acesso as Login from sis_usuario u order by 1");
    consulta.abrir();
    std::vector<std::string> lidos;
    // abrir already stands on the first row, so the loop reads before it advances. Columns are
    // found by their alias when they have one: "login" matches the alias Login, not nm_acesso.
    for (; !consulta.fimDados(); consulta.proximo()) {
        lidos.push_back(consulta.texto("ID_USUARIO") + "=" + consulta.texto("login"));
    }
    EXPECT_EQ(lidos, (std::vector<std::string>{"1=um", "2=dois", "3=tres"}));
    consulta.proximo();  // past the end: nothing happens
    EXPECT_TRUE(consulta.fimDados());
}

TEST_F(ConsultaTest, ExecuteOnASelectKeepsTheFirstRow) {
    banco.executar("insert into sis_usuario (id_usuario, nm_acesso) values (7, 'sete')");
    Consulta consulta(conexao);
    consulta.sql("select nm_acesso from sis_usuario");
    // executar alone leaves the first row ready to read, with no abrir or proximo, and fimDados
    // stays false although the table has no second row.
    consulta.executar();
    EXPECT_EQ(consulta.texto("nm_acesso"), "sete");
    EXPECT_FALSE(consulta.fimDados());
}

TEST_F(ConsultaTest, Windows1252TextComesBackAsUtf8) {
    // Columns without a character set keep the bytes a Windows program wrote.
    Consulta gravar(conexao);
    gravar.sql("insert into sis_usuario (id_usuario, nm_usuario) values (?, ?)");
    // Text that is not valid UTF-8 is read as Windows-1252 and converted, so byte E9 becomes "é";
    // text that is already valid UTF-8 comes back unchanged. Byte 81, undefined in that code page,
    // becomes U+0081, which is C2 81 in UTF-8.
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"Jo\xe3o Concei\xe7\xe3o", "João Conceição"},
        {"\x80 \x8a\x9f \x81", "€ ŠŸ \xc2\x81"},
        {"\xe9", "é"},
        {"já é UTF-8: ção", "já é UTF-8: ção"},
        {"ASCII", "ASCII"},
    };
    for (std::size_t i = 0; i < casos.size(); ++i) {
        // The position in the list serves as the key, so reading in key order later meets the
        // cases in the same order.
        gravar.parametro(0, static_cast<std::int64_t>(i));
        gravar.parametro(1, casos[i].first);
        gravar.executar();
    }
    gravar.fechar();

    Consulta ler(conexao);
    ler.sql("select nm_usuario from sis_usuario order by id_usuario");
    ler.abrir();
    for (const auto& caso : casos) {
        ASSERT_FALSE(ler.fimDados());
        EXPECT_EQ(ler.texto("nm_usuario"), caso.second);
        ler.proximo();
    }
}

TEST_F(ConsultaTest, PreparedOnceAndExecutedManyTimesWithParameters) {
    Consulta inserir(conexao);
    inserir.sql(
        "insert into mov_financeiro (id_mov_financeiro, vl_baixa, dt_vencto, no_doc_cobranca) "
        "values (?, ?, ?, ?)");
    // Preparing happens once, outside the loop; each run then changes only the parameter values.
    inserir.preparar();
    for (std::int64_t i = 1; i <= 100; ++i) {
        inserir.parametro(0, i);
        inserir.parametro(1, i);  // an integer into NUMERIC(18,4)
        inserir.parametro(2, std::string("29.02.2024"));
        // Parameter values stay set from one run to the next, so the odd rows must set null
        // explicitly or they would store the text of the row before.
        if (i % 2 == 0) {
            inserir.parametro(3, "doc " + std::to_string(i));
        } else {
            inserir.parametroNulo(3);
        }
        inserir.executar();
        EXPECT_EQ(inserir.linhasAfetadas(), 1);
    }
    inserir.fechar();

    Consulta alterar(conexao);
    alterar.sql("update mov_financeiro set vl_baixa = vl_baixa + ? where id_mov_financeiro <= ?");
    alterar.parametro(0, std::string("0.5"));
    alterar.parametro(1, 10);
    alterar.executar();
    EXPECT_EQ(alterar.linhasAfetadas(), 10);
    // The count is the last run's, also when that run finds no row.
    alterar.parametro(1, 0);
    alterar.executar();
    EXPECT_EQ(alterar.linhasAfetadas(), 0);
    alterar.parametro(1, 1);
    alterar.executar();
    EXPECT_EQ(alterar.linhasAfetadas(), 1);
    alterar.fechar();

    Consulta soma(conexao);
    soma.sql(
        "select count(*) as qtde, count(no_doc_cobranca) as docs, sum(vl_baixa) as total, "
        "min(dt_vencto) as venc from mov_financeiro where id_mov_financeiro >= ?");
    // A text value is accepted for an integer column, just as the date and the 0.5 were given as
    // text above.
    soma.parametro(0, std::string("1"));
    soma.abrir();
    EXPECT_EQ(soma.inteiro("qtde"), 100);
    EXPECT_EQ(soma.inteiro("docs"), 50);
    // The integers 1 to 100 add up to 5050. The first update adds 0.5 to ten rows, the second to
    // none and the third to one, which brings the total to 5055.5. Only the 50 even rows have a
    // document, and COUNT over a column leaves nulls out.
    EXPECT_EQ(soma.texto("total"), "5055.5000");
    EXPECT_EQ(soma.texto("venc"), "29.02.2024");
}

TEST_F(ConsultaTest, PlanNamesTheScanOrTheIndexAndTheStatementStillRuns) {
    banco.script(
        "insert into fix_situacao_orcamento values (1, -344);\n"
        "insert into fix_situacao_orcamento values (2, null);\n"
        "insert into mov_nf_comercio (id_nf_comercio, id_situacao_orcamento) values (1, 1);\n"
        "insert into mov_nf_comercio (id_nf_comercio, id_situacao_orcamento) values (2, 2);\n");
    const std::string sql =
        "select mc.id_nf_comercio from mov_nf_comercio mc inner join fix_situacao_orcamento fso "
        "on (fso.id_situacao_orcamento = mc.id_situacao_orcamento) where fso.id_depto_empresa "
        "in (-344)";
    struct Caso {
        std::string indice;  // created before the statement is prepared; "" for none
        std::string plano;
    };
    const std::vector<Caso> casos = {
        {"", "PLAN JOIN (MC NATURAL, FSO INDEX (RDB$PRIMARY"},
        {"create index ix_mc_situacao on mov_nf_comercio (id_situacao_orcamento)",
         "PLAN JOIN (FSO NATURAL, MC INDEX (IX_MC_SITUACAO))"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.plano);
        if (!caso.indice.empty()) {
            banco.executar(caso.indice);
        }
        // A new connection prepares the statement after the index exists, so the optimizer can
        // take it into account when it picks the plan.
        Conexao nova(carregarCliente());
        nova.conectar(banco.nome(), banco.parametros());
        Consulta consulta(nova);
        consulta.sql(sql);
        // Calling rfind from position 0 tests for a prefix. The first plan is compared only up to
        // RDB$PRIMARY because Firebird appends a generated number to that index name.
        EXPECT_EQ(consulta.plano().rfind(caso.plano, 0), 0u) << consulta.plano();
        // Asking for the plan must not use the statement up: the same Consulta still opens. Only
        // invoice 1 comes back, because its situation has department -344 while that of invoice 2
        // is null.
        consulta.abrir();
        EXPECT_EQ(consulta.texto("id_nf_comercio"), "1");
        consulta.proximo();
        EXPECT_TRUE(consulta.fimDados());
    }

    // A block that touches no table has no access plan, which gives an empty string and not an
    // error.
    Consulta semTabela(conexao);
    semTabela.sql("execute block as begin end");
    EXPECT_EQ(semTabela.plano(), "");
}

TEST_F(ConsultaTest, OutputRowOfExecute) {
    Consulta consulta(conexao);
    consulta.sql(
        "insert into sis_usuario (id_usuario, nm_acesso) values (?, ?) returning nm_acesso");
    consulta.parametro(0, 9);
    consulta.parametro(1, std::string("nove"));
    // RETURNING yields its row through executar, so the field can be read at once without opening
    // a cursor.
    consulta.executar();
    EXPECT_EQ(consulta.texto("nm_acesso"), "nove");

    banco.executar(
        "create procedure p_bloco returns (b blob sub_type text, n integer) as begin "
        "b = 'bloco'; n = 5; end");
    Consulta bloco(conexao);
    bloco.sql("execute procedure p_bloco");
    // The output of a procedure is read the same way, and a blob among its values must still come
    // back as its text and not as an identifier.
    bloco.executar();
    EXPECT_EQ(bloco.texto("b"), "bloco");
    EXPECT_EQ(bloco.inteiro("n"), 5);
}

TEST_F(ConsultaTest, ErrorsCarryTheMessageTheCodeAndTheClass) {
    struct Caso {
        std::string sql;
        std::intptr_t codigo;
        std::string trecho;
    };
    // The first three share one general code, so only the fragment of the message shows which
    // mistake was reported. Names are expected in upper case because Firebird folds unquoted
    // identifiers.
    const std::vector<Caso> casos = {
        {"select from sis_usuario", isc_dsql_error, "Token unknown"},
        {"select nao_existe from sis_usuario", isc_dsql_error, "NAO_EXISTE"},
        {"select * from tabela_que_nao_existe", isc_dsql_error, "TABELA_QUE_NAO_EXISTE"},
        {"insert into sis_usuario (id_usuario) values (null)", isc_not_valid, "ID_USUARIO"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.sql);
        Consulta consulta(conexao);
        consulta.sql(caso.sql);
        try {
            consulta.executar();
            FAIL() << "no error";
        } catch (const Erro& erro) {
            EXPECT_EQ(erro.classe(), "EIBInterBaseError");
            EXPECT_EQ(erro.codigoIsc(), caso.codigo) << erro.what();
            EXPECT_NE(std::string(erro.what()).find(caso.trecho), std::string::npos) << erro.what();
        }
    }
}

TEST_F(ConsultaTest, UnknownFieldIsAClientError) {
    Consulta consulta(conexao);
    consulta.sql("select id_usuario from sis_usuario");
    consulta.abrir();
    try {
        consulta.texto("NM_ACESSO");
        FAIL() << "no error";
    } catch (const Erro& erro) {
        EXPECT_EQ(erro.classe(), "EIBClientError");
        EXPECT_STREQ(erro.what(), "Campo 'NM_ACESSO' não encontrado");
        // No ISC codes are attached, because the name is looked up among the fields of the result
        // and the database is not asked.
        EXPECT_TRUE(erro.codigos().empty());
    }
}

TEST_F(ConsultaTest, ScriptSplitsAtLineEndSemicolonsAndSkipsComments) {
    // A semicolon ends a statement only at the end of a line, where trailing blanks and a CR do
    // not count: the one in 'x;y' stays in the text, and ";  \r\n" still splits. Those in the
    // comment line are skipped with it. The commit makes the new table usable by the inserts, and
    // the last statement runs without a semicolon.
    executarScript(conexao,
                   "-- comentário; com ponto e vírgula;\n"
                   "create table t_script (\n"
                   "    a integer,\n"
                   "    b varchar(40)\n"
                   ");\n"
                   "commit;\n"
                   "insert into t_script values (1, 'x;y');\n"
                   "  insert into t_script\n"
                   "  values (2, 'z') ;  \r\n"
                   "insert into t_script values (3, 'sem ponto e vírgula final')");
    Consulta consulta(conexao);
    consulta.sql("select count(*) as qtde, max(b) as maior from t_script");
    consulta.abrir();
    // Three rows prove that each insert ran exactly once, including the one split over two lines
    // and the one with no semicolon at its end.
    EXPECT_EQ(consulta.inteiro("qtde"), 3);
    EXPECT_EQ(consulta.texto("maior"), "z");
}

}  // namespace
}  // namespace melkora::fb
