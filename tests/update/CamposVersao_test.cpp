/*
 * Checks on a Firebird database, in the modes Embutido and Servidor, that PrepararCamposVersao
 * adds VERSAO_ERP and SCRIPT_RODADO to TAB_PARAMETRO when they are missing, seeds what it adds and
 * leaves existing columns alone. The fixture prepares two rows, one with values and one with
 * nulls, and opens a connection. Each test changes the table through banco, calls the function on
 * conexao and reads the result back with colunas and linhas. Cases that share one database put
 * both columns back before the next one starts.
 */
#include "update/CamposVersao.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/BancoTeste.h"

namespace melkora::update {
namespace {

using teste::BancoTeste;

// One row as the tests compare it. An empty optional stands for a database null, so null stays
// different from 0 and from ''. Expected rows rely on the field order: {57, "2024.11.2"} is script
// number first, then version.
struct Linha {
    std::optional<std::int64_t> scriptRodado;
    std::optional<std::string> versaoErp;
    bool operator==(const Linha&) const = default;
};

class CamposVersao : public testing::TestWithParam<BancoTeste::Modo> {
protected:
    void SetUp() override {
        if (IsSkipped()) {
            return;
        }
        // Row 1 has both values and row 2 has neither, so a single call shows what happens to
        // existing values and to nulls.
        banco.executar(
            "insert into TAB_PARAMETRO (ID_PARAMETRO, VERSAO_ERP, SCRIPT_RODADO) values (1, "
            "'2024.11.2', 3)");
        banco.executar("insert into TAB_PARAMETRO (ID_PARAMETRO) values (2)");
        conexao.conectar(banco.nome(), banco.parametros());
    }

    void semColunas() {
        banco.executar("alter table TAB_PARAMETRO drop VERSAO_ERP, drop SCRIPT_RODADO");
    }

    void registrarAtualizacoes(int ate) {
        std::string script;
        // The rows are numbered from 1 without gaps, so their count equals their highest number.
        // With ate = 0 the script stays empty and the log gets no row.
        for (int i = 1; i <= ate; ++i) {
            script += "insert into MOV_LOG_ATUALIZACAO (NO_LOG_ATUALIZACAO) values (" +
                      std::to_string(i) + ");\n";
        }
        banco.script(script);
    }

    // The parameter table's columns, in position order, as the database describes them.
    std::vector<std::string> colunas() {
        fb::Consulta consulta(conexao);
        // Firebird pads the names in its system tables with spaces; without the trim they would
        // not equal the expected names.
        consulta.sql(
            "select trim(RDB$FIELD_NAME) as NOME from RDB$RELATION_FIELDS where "
            "RDB$RELATION_NAME = 'TAB_PARAMETRO' order by RDB$FIELD_POSITION");
        std::vector<std::string> nomes;
        for (consulta.abrir(); !consulta.fimDados(); consulta.proximo()) {
            nomes.push_back(consulta.texto("NOME"));
        }
        return nomes;
    }

    std::vector<Linha> linhas() {
        fb::Consulta consulta(conexao);
        consulta.sql("select SCRIPT_RODADO, VERSAO_ERP from TAB_PARAMETRO order by ID_PARAMETRO");
        std::vector<Linha> r;
        for (consulta.abrir(); !consulta.fimDados(); consulta.proximo()) {
            Linha linha;
            // Null is tested before the value is read, so a null column leaves the optional empty.
            if (!consulta.nulo("SCRIPT_RODADO")) {
                linha.scriptRodado = consulta.inteiro("SCRIPT_RODADO");
            }
            if (!consulta.nulo("VERSAO_ERP")) {
                linha.versaoErp = consulta.texto("VERSAO_ERP");
            }
            r.push_back(linha);
        }
        return r;
    }

    // Members are destroyed in reverse order, so conexao goes before the banco it is attached to.
    BancoTeste banco{GetParam()};
    fb::Conexao conexao{fb::carregarCliente()};
    const std::vector<std::string> todasColunas = colunasIniciais();

private:
    static std::vector<std::string> colunasIniciais() {
        return {"ID_PARAMETRO",
                "ST_AVISAR_FINANCEIRO_ASSIST",
                "QT_DIAS_REGISTRAR_COB",
                "NM_PASTA_EMAIL",
                "VERSAO_ERP",
                "SCRIPT_RODADO"};
    }
};

TEST_P(CamposVersao, PresentColumnsAreLeftAsTheyAre) {
    if (IsSkipped()) {
        return;
    }
    // Row 2 now holds an empty version and a null script number. Neither may be taken for a
    // missing value and seeded, not even by the second call.
    banco.executar("update TAB_PARAMETRO set VERSAO_ERP = '' where ID_PARAMETRO = 2");
    const auto antes = linhas();
    PrepararCamposVersao(conexao);
    PrepararCamposVersao(conexao);
    EXPECT_EQ(colunas(), todasColunas);
    EXPECT_EQ(linhas(), antes);
}

TEST_P(CamposVersao, MissingColumnsAreAddedAndSeededOnce) {
    if (IsSkipped()) {
        return;
    }
    // An empty log must give a null script number, not 0, while 57 log rows must give 57.
    for (const int atualizacoes : {0, 57}) {
        SCOPED_TRACE(atualizacoes);
        semColunas();
        banco.executar("delete from MOV_LOG_ATUALIZACAO");
        registrarAtualizacoes(atualizacoes);

        PrepararCamposVersao(conexao);

        // Added columns go to the end of the table, SCRIPT_RODADO first. The fixture's table has
        // the two the other way round.
        const std::vector<std::string> esperadas = {
            "ID_PARAMETRO",          "ST_AVISAR_FINANCEIRO_ASSIST",
            "QT_DIAS_REGISTRAR_COB", "NM_PASTA_EMAIL",
            "SCRIPT_RODADO",         "VERSAO_ERP"};
        EXPECT_EQ(colunas(), esperadas);
        const std::optional<std::int64_t> semente =
            atualizacoes == 0 ? std::nullopt : std::optional<std::int64_t>(atualizacoes);
        const Linha esperada{semente, "Versao Inicial"};
        EXPECT_EQ(linhas(), (std::vector<Linha>{esperada, esperada}));
        // Visible to another attachment at once: everything was committed.
        fb::Conexao outra(fb::carregarCliente());
        outra.conectar(banco.nome(), banco.parametros());
        fb::Consulta consulta(outra);
        consulta.sql("select count(*) as N from TAB_PARAMETRO where VERSAO_ERP = 'Versao Inicial'");
        consulta.abrir();
        EXPECT_EQ(consulta.inteiro("N"), 2);

        // A second call finds the column and changes nothing.
        banco.executar("update TAB_PARAMETRO set VERSAO_ERP = '2025.1', SCRIPT_RODADO = 99");
        PrepararCamposVersao(conexao);
        // 99 and 2025.1 differ from the seeds, so seeding again would show as null or 57 beside
        // 'Versao Inicial'.
        EXPECT_EQ(linhas(), (std::vector<Linha>{{99, "2025.1"}, {99, "2025.1"}}));
        EXPECT_EQ(colunas(), esperadas);

        banco.executar("alter table TAB_PARAMETRO drop VERSAO_ERP, drop SCRIPT_RODADO");
        banco.executar(
            "alter table TAB_PARAMETRO add VERSAO_ERP varchar(30), add SCRIPT_RODADO integer");
    }
}

// A table left half-made (one column there, the other not): the missing one is added and
// seeded, the present one keeps its values, and the next call finds both and changes nothing.
TEST_P(CamposVersao, AHalfMadeTableGetsTheMissingColumn) {
    if (IsSkipped()) {
        return;
    }
    registrarAtualizacoes(57);
    const std::vector<std::string> base = {"ID_PARAMETRO", "ST_AVISAR_FINANCEIRO_ASSIST",
                                           "QT_DIAS_REGISTRAR_COB", "NM_PASTA_EMAIL"};
    auto com = [&base](const char* a, const char* b) {
        std::vector<std::string> r = base;
        r.push_back(a);
        r.push_back(b);
        return r;
    };
    // The column to drop, then the column order and the rows expected after the call.
    struct Caso {
        const char* coluna;
        std::vector<std::string> colunas;
        std::vector<Linha> linhas;
    };
    // Without VERSAO_ERP, the script numbers 3 and null stay although the log has 57 rows, and
    // both versions are seeded. Without SCRIPT_RODADO, both rows get 57 and the versions, one of
    // them null, stay.
    const Caso casos[] = {
        {"VERSAO_ERP",
         com("SCRIPT_RODADO", "VERSAO_ERP"),
         {{3, "Versao Inicial"}, {std::nullopt, "Versao Inicial"}}},
        {"SCRIPT_RODADO",
         com("VERSAO_ERP", "SCRIPT_RODADO"),
         {{57, "2024.11.2"}, {57, std::nullopt}}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.coluna);
        banco.executar(std::string("alter table TAB_PARAMETRO drop ") + caso.coluna);

        PrepararCamposVersao(conexao);
        EXPECT_EQ(colunas(), caso.colunas);
        EXPECT_EQ(linhas(), caso.linhas);
        // Committed: another attachment sees the seeded column.
        fb::Conexao outra(fb::carregarCliente());
        outra.conectar(banco.nome(), banco.parametros());
        fb::Consulta consulta(outra);
        consulta.sql(std::string("select count(*) as N from TAB_PARAMETRO where ") + caso.coluna +
                     " is not null");
        consulta.abrir();
        EXPECT_EQ(consulta.inteiro("N"), 2);

        PrepararCamposVersao(conexao);
        EXPECT_EQ(colunas(), caso.colunas);
        EXPECT_EQ(linhas(), caso.linhas);

        // Brings back the column order and values of SetUp. Otherwise the second case would find
        // 'Versao Inicial' where it expects 2024.11.2 and null.
        semColunas();
        banco.executar(
            "alter table TAB_PARAMETRO add VERSAO_ERP varchar(30), add SCRIPT_RODADO integer");
        banco.executar(
            "update TAB_PARAMETRO set VERSAO_ERP = '2024.11.2', SCRIPT_RODADO = 3 where "
            "ID_PARAMETRO = 1");
    }
}

// Each test runs once per mode, and the lambda puts the mode's name at the end of the test's name.
INSTANTIATE_TEST_SUITE_P(Firebird, CamposVersao,
                         testing::Values(BancoTeste::Modo::Embutido, BancoTeste::Modo::Servidor),
                         [](const auto& info) {
                             return info.param == BancoTeste::Modo::Embutido ? "Embutido"
                                                                             : "Servidor";
                         });

}  // namespace
}  // namespace melkora::update
