/*
 * Exercises the check for payables due today, from the rows in the database to the numbered,
 * formatted sentence. One database serves the whole suite, so Dados replaces the parameter and
 * financial rows before each scenario, and a new session then runs the check. The tests cover who
 * gets the entry, how count and total are worked out and printed, and what remains when the total
 * fails.
 */
#include <gtest/gtest.h>

#include <memory>

#include "checks/ContasPagar.h"
#include "support/BancoTeste.h"
#include "support/SessaoConectada.h"

namespace melkora::checks {
namespace {

// Shared start of the inserts; callers append one parenthesised row in this column order, with the
// amount last.
const char* const kFinanceiro =
    "insert into MOV_FINANCEIRO (ID_MOV_FINANCEIRO, ID_TP_MOV_FINANC, DT_VENCTO, DT_BAIXA, "
    "VL_BAIXA) values ";

// Rows just outside the check around two open payables due today worth 1234.50.
const std::string kDuasHoje = std::string(kFinanceiro) +
                              "(1, 1, current_date, null, 1000.2500);\n" + kFinanceiro +
                              "(2, 1, current_date, null, 234.2500);\n" + kFinanceiro +
                              "(3, 1, current_date, current_date, 500);\n" +  // paid
                              kFinanceiro + "(4, 1, current_date - 1, null, 70);\n" + kFinanceiro +
                              "(5, 1, current_date + 1, null, 80);\n" + kFinanceiro +
                              "(6, 2, current_date, null, 90);\n";  // receivable

class ContasPagar : public ::testing::Test {
protected:
    // Users 1, 2 and 3 carry the flag as 'S', 's' and null. They stay for the whole suite, because
    // Dados clears only the other two tables.
    static void SetUpTestSuite() {
        banco_ = std::make_unique<teste::BancoTeste>();
        banco_->script(
            "insert into SIS_USUARIO (ID_USUARIO, ST_FINANCEIRO) values (1, 'S');\n"
            "insert into SIS_USUARIO (ID_USUARIO, ST_FINANCEIRO) values (2, 's');\n"
            "insert into SIS_USUARIO (ID_USUARIO, ST_FINANCEIRO) values (3, null);\n");
    }
    static void TearDownTestSuite() { banco_.reset(); }

    // Deletes before inserting, so a case never sees rows of the one before it. An empty aviso
    // leaves TAB_PARAMETRO without a row, which is a case of its own.
    static void Dados(const std::string& aviso, const std::string& financeiro) {
        banco_->script("delete from TAB_PARAMETRO;\ndelete from MOV_FINANCEIRO;\n" + aviso +
                       financeiro);
    }
    // The value goes into the statement as SQL text, so a string needs its own quotes: "'S'"
    // stores a letter, "null" stores no value.
    static std::string Aviso(const std::string& valor) {
        return "insert into TAB_PARAMETRO (ID_PARAMETRO, ST_AVISAR_FINANCEIRO_ASSIST) values (1, " +
               valor + ");\n";
    }

    static std::unique_ptr<teste::BancoTeste> banco_;
};

std::unique_ptr<teste::BancoTeste> ContasPagar::banco_;

TEST_F(ContasPagar, OnlyWhenBothFlagsAreExactlyS) {
    const struct {
        std::string aviso;
        std::int32_t usuario;
        bool entrada;
    } casos[] = {
        {Aviso("'S'"), 1, true},  {Aviso("'s'"), 1, false}, {Aviso("null"), 1, false},
        {"", 1, false},  // no parameter row
        {Aviso("'S'"), 2, false}, {Aviso("'S'"), 3, false}, {Aviso("'S'"), 99, false},
    };
    for (const auto& caso : casos) {
        Dados(caso.aviso, kDuasHoje);
        teste::SessaoConectada janela(*banco_, caso.usuario);
        // Starting at 5 rather than 1 shows that the entry takes its number from the notice object
        // and moves it on to 6 only when something is written.
        janela.aviso.definirNumero(5);
        VerificarContasPagar(*janela.sessao, janela.falsa.plataforma.regional, janela.aviso);

        // The rows give 1000.25 + 234.25 = 1234.50, printed with a point for thousands and a comma
        // for decimals. User 99 has no row at all and is treated like one without the flag.
        const auto esperado =
            caso.entrada ? std::vector<std::string>{"5)Existem 2 contas a pagar hoje, com o valor "
                                                    "total de R$ 1.234,50."}
                         : std::vector<std::string>{};
        EXPECT_EQ(janela.entradas(), esperado) << caso.aviso << caso.usuario;
        EXPECT_EQ(janela.aviso.numero(), caso.entrada ? 6 : 5);
        EXPECT_EQ(janela.sessao->consultaTrabalho, nullptr);
    }
}

TEST_F(ContasPagar, CountAndTotalOfTheOpenPayablesDueToday) {
    // Whether an entry appears depends on the count, not the total: two rows with null amounts
    // still report R$ 0,00. Rounding to cents happens on the sum, with half a cent going up:
    // 1.0000 + 0.0050 = 1.0050 prints 1,01, while 2.0049 prints 2,00.
    const struct {
        std::string financeiro;
        const char* entrada;  // nullptr: none
    } casos[] = {
        {"", nullptr},
        {std::string(kFinanceiro) + "(3, 1, current_date, current_date, 500);\n", nullptr},
        {std::string(kFinanceiro) + "(1, 1, current_date, null, null);\n" + kFinanceiro +
             "(2, 1, current_date, null, null);\n",
         "1)Existem 2 contas a pagar hoje, com o valor total de R$ 0,00."},
        {std::string(kFinanceiro) + "(1, 1, current_date, null, 1.0000);\n" + kFinanceiro +
             "(2, 1, current_date, null, 0.0050);\n",  // half a cent
         "1)Existem 2 contas a pagar hoje, com o valor total de R$ 1,01."},
        {std::string(kFinanceiro) + "(1, 1, current_date, null, 2.0049);\n",
         "1)Existem 1 contas a pagar hoje, com o valor total de R$ 2,00."},
        {"execute block as declare i integer = 0; begin while (i < 1500) do begin insert into "
         "MOV_FINANCEIRO (ID_MOV_FINANCEIRO, ID_TP_MOV_FINANC, DT_VENCTO, VL_BAIXA) values (:i, "
         "1, current_date, 1000); i = i + 1; end end;\n",
         "1)Existem 1.500 contas a pagar hoje, com o valor total de R$ 1.500.000,00."},
    };
    for (const auto& caso : casos) {
        Dados(Aviso("'S'"), caso.financeiro);
        teste::SessaoConectada janela(*banco_);
        VerificarContasPagar(*janela.sessao, janela.falsa.plataforma.regional, janela.aviso);
        EXPECT_EQ(janela.entradas(), caso.entrada ? std::vector<std::string>{caso.entrada}
                                                  : std::vector<std::string>{})
            << caso.financeiro.substr(0, 200);
    }

    Dados(Aviso("'S'"), kDuasHoje);
    teste::SessaoConectada janela(*banco_);
    EXPECT_EQ(ContarContasPagarHoje(*janela.sessao), 2);
    // fb::Moeda is built here from ten-thousandths, so 1234.50 is 12345000.
    EXPECT_EQ(SomarContasPagarHoje(*janela.sessao), fb::Moeda{12345000});
}

TEST_F(ContasPagar, FailingTotalLeavesNoEntry) {
    // The sum overflows the exact type while the count succeeds.
    Dados(Aviso("'S'"), std::string(kFinanceiro) +
                            "(1, 1, current_date, null, 900000000000000);\n" + kFinanceiro +
                            "(2, 1, current_date, null, 900000000000000);\n");
    // In ten-thousandths each amount is 9.0e18, just inside the signed 64-bit limit of about
    // 9.22e18, but the two together are 1.8e19. Each row can therefore be stored while the sum
    // cannot be represented.
    teste::SessaoConectada janela(*banco_);
    EXPECT_THROW(
        VerificarContasPagar(*janela.sessao, janela.falsa.plataforma.regional, janela.aviso),
        fb::Erro);
    // The session still holds the text of the last statement, which proves that the error came
    // from the total and not from an earlier query.
    EXPECT_NE(janela.sessao->sql.find("Sum(mf.vl_baixa)"), std::string::npos);
    EXPECT_TRUE(janela.entradas().empty());
    // Neither text nor number may be used up by the failed run, and the work query must be
    // released even when an exception leaves the check.
    EXPECT_EQ(janela.aviso.numero(), 1);
    EXPECT_EQ(janela.sessao->consultaTrabalho, nullptr);
}

}  // namespace
}  // namespace melkora::checks
