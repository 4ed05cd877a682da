#include "update/CamposVersao.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/BancoTeste.h"

namespace melkora::update {
namespace {

using teste::BancoTeste;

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
        for (int i = 1; i <= ate; ++i) {
            script += "insert into MOV_LOG_ATUALIZACAO (NO_LOG_ATUALIZACAO) values (" +
                      std::to_string(i) + ");\n";
        }
        banco.script(script);
    }

    // The parameter table's columns, in position order, as the database describes them.
    std::vector<std::string> colunas() {
        fb::Consulta consulta(conexao);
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

    BancoTeste banco{GetParam()};
    fb::Conexao conexao;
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
    for (const int atualizacoes : {0, 57}) {
        SCOPED_TRACE(atualizacoes);
        semColunas();
        banco.executar("delete from MOV_LOG_ATUALIZACAO");
        registrarAtualizacoes(atualizacoes);

        PrepararCamposVersao(conexao);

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
        fb::Conexao outra;
        outra.conectar(banco.nome(), banco.parametros());
        fb::Consulta consulta(outra);
        consulta.sql("select count(*) as N from TAB_PARAMETRO where VERSAO_ERP = 'Versao Inicial'");
        consulta.abrir();
        EXPECT_EQ(consulta.inteiro("N"), 2);

        // A second call finds the column and changes nothing.
        banco.executar("update TAB_PARAMETRO set VERSAO_ERP = '2025.1', SCRIPT_RODADO = 99");
        PrepararCamposVersao(conexao);
        EXPECT_EQ(linhas(), (std::vector<Linha>{{99, "2025.1"}, {99, "2025.1"}}));
        EXPECT_EQ(colunas(), esperadas);

        banco.executar("alter table TAB_PARAMETRO drop VERSAO_ERP, drop SCRIPT_RODADO");
        banco.executar(
            "alter table TAB_PARAMETRO add VERSAO_ERP varchar(30), add SCRIPT_RODADO integer");
    }
}

// A database that has script_rodado but not VERSAO_ERP: the first alter fails, nothing is
// added, and the error reaches the caller, at every call.
TEST_P(CamposVersao, ScriptRodadoAloneMakesEveryCallFail) {
    if (IsSkipped()) {
        return;
    }
    banco.executar("alter table TAB_PARAMETRO drop VERSAO_ERP");
    for (int vez = 0; vez < 2; ++vez) {
        EXPECT_THROW(PrepararCamposVersao(conexao), fb::Erro);
        EXPECT_EQ(colunas(), (std::vector<std::string>{
                                 "ID_PARAMETRO", "ST_AVISAR_FINANCEIRO_ASSIST",
                                 "QT_DIAS_REGISTRAR_COB", "NM_PASTA_EMAIL", "SCRIPT_RODADO"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Firebird, CamposVersao,
                         testing::Values(BancoTeste::Modo::Embutido, BancoTeste::Modo::Servidor),
                         [](const auto& info) {
                             return info.param == BancoTeste::Modo::Embutido ? "Embutido"
                                                                             : "Servidor";
                         });

}  // namespace
}  // namespace melkora::update
