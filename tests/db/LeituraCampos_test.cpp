/*
 * Checks the functions that read a single column as text from SIS_USUARIO and TAB_PARAMETRO,
 * including nulls, absent rows, unknown columns and names that are not plain identifiers. One
 * database serves the whole suite, while each test gets its own session through the fixture. The
 * user row stays as first inserted; tests that depend on parameter rows replace them through
 * Parametros before reading.
 */
#include <gtest/gtest.h>

#include <memory>

#include "db/LeituraCampos.h"
#include "db/LeiturasErp.h"
#include "support/BancoTeste.h"
#include "support/SessaoConectada.h"

namespace melkora::db {
namespace {

class LeituraCampos : public ::testing::Test {
protected:
    // Runs once, before the first fixture object exists, so the members below can dereference
    // banco_. ST_RH is not given and stays null.
    static void SetUpTestSuite() {
        banco_ = std::make_unique<teste::BancoTeste>();
        banco_->script(
            "insert into SIS_USUARIO (ID_USUARIO, NM_ACESSO, ST_AVISAR_PEND_DEPTO, "
            "ST_FINANCEIRO) values (1, 'ana.souza', 'S', 's');\n");
    }
    static void TearDownTestSuite() { banco_.reset(); }

    // The parameter rows of one case.
    static void Parametros(const std::string& insercoes) {
        // Deleting first means that only the rows passed in remain, whatever an earlier case
        // inserted.
        banco_->script("delete from TAB_PARAMETRO;\n" + insercoes);
    }

    static std::unique_ptr<teste::BancoTeste> banco_;
    teste::SessaoConectada janela{*banco_};
    // Refers into janela, so it has to be declared after it.
    Sessao& sessao = *janela.sessao;
};

std::unique_ptr<teste::BancoTeste> LeituraCampos::banco_;

TEST_F(LeituraCampos, UserColumnAsTextEmptyForNullOrNoRow) {
    // The lower-case id_usuario works because unquoted SQL names ignore case, and its integer
    // comes back as the text "1".
    const struct {
        const char* campo;
        std::int32_t usuario;
        const char* esperado;
    } casos[] = {
        {"NM_ACESSO", 1, "ana.souza"},
        {"ST_AVISAR_PEND_DEPTO", 1, "S"},
        {"ST_FINANCEIRO", 1, "s"},  // as stored: callers compare with "S"
        {"ST_RH", 1, ""},           // NULL
        {"id_usuario", 1, "1"},
        {"NM_ACESSO", 99, ""},  // no row
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(LerCampoUsuario(sessao, caso.campo, caso.usuario), caso.esperado)
            << caso.campo << " " << caso.usuario;
    }
    EXPECT_EQ(ObterNomeAcesso(1, sessao.conexao()), "ana.souza");
    EXPECT_EQ(ObterNomeAcesso(99, sessao.conexao()), "");
}

TEST_F(LeituraCampos, ParameterColumnOfRowOneOnly) {
    // Row 2 goes in first with another value, so a read that forgot to filter by row could return
    // "9" instead of "3".
    Parametros(
        "insert into TAB_PARAMETRO (ID_PARAMETRO, QT_DIAS_REGISTRAR_COB) values (2, '9');\n"
        "insert into TAB_PARAMETRO (ID_PARAMETRO, QT_DIAS_REGISTRAR_COB, NM_PASTA_EMAIL) "
        "values (1, '3', null);\n");
    EXPECT_EQ(LerCampoParametro(sessao, "QT_DIAS_REGISTRAR_COB"), "3");
    EXPECT_EQ(LerCampoParametro(sessao, "NM_PASTA_EMAIL"), "");

    Parametros(
        "insert into TAB_PARAMETRO (ID_PARAMETRO, QT_DIAS_REGISTRAR_COB) values (2, '9');\n");
    EXPECT_EQ(LerCampoParametro(sessao, "QT_DIAS_REGISTRAR_COB"), "");
}

TEST_F(LeituraCampos, ErpVersionOrVersaoInicial) {
    const struct {
        const char* insercoes;
        const char* esperado;
    } casos[] = {
        {"", "Versao Inicial"},
        {"insert into TAB_PARAMETRO (ID_PARAMETRO, VERSAO_ERP) values (1, null);\n",
         "Versao Inicial"},
        {"insert into TAB_PARAMETRO (ID_PARAMETRO, VERSAO_ERP) values (1, '');\n",
         "Versao Inicial"},
        {"insert into TAB_PARAMETRO (ID_PARAMETRO, VERSAO_ERP) values (1, '2024.11.2');\n",
         "2024.11.2"},
        // Not restricted to row 1.
        {"insert into TAB_PARAMETRO (ID_PARAMETRO, VERSAO_ERP) values (7, '2023.1');\n", "2023.1"},
    };
    for (const auto& caso : casos) {
        Parametros(caso.insercoes);
        EXPECT_EQ(ObterVersaoErp(sessao.conexao()), caso.esperado) << caso.insercoes;
    }
}

TEST_F(LeituraCampos, MissingColumnRaisesAndTheConnectionGoesOn) {
    EXPECT_THROW(LerCampoUsuario(sessao, "NAO_EXISTE", 1), fb::Erro);
    EXPECT_THROW(LerCampoParametro(sessao, "NAO_EXISTE"), fb::Erro);
    // Reading again on the same session shows that the two failed statements did not spoil it.
    EXPECT_EQ(LerCampoUsuario(sessao, "NM_ACESSO", 1), "ana.souza");
}

TEST_F(LeituraCampos, OnlyAPlainColumnNameGetsIntoTheSql) {
    // The exception type matters: invalid_argument means the name was refused, whereas fb::Erro is
    // what an unknown column gives. Even a quoted column name, legal in SQL, is refused.
    for (const char* campo : {"", "NM_ACESSO from SIS_USUARIO --", "1; delete from SIS_USUARIO",
                              "NM_ACESSO,NM_USUARIO", "\"NM_ACESSO\""}) {
        EXPECT_THROW(LerCampoUsuario(sessao, campo, 1), std::invalid_argument) << campo;
        EXPECT_THROW(LerCampoParametro(sessao, campo), std::invalid_argument) << campo;
    }
    EXPECT_EQ(LerCampoUsuario(sessao, "NM_ACESSO", 1), "ana.souza");
}

}  // namespace
}  // namespace melkora::db
