/*
 * Tests the working-day arithmetic and the lenient number parsing first, then the check that
 * builds on them. That check adds up to three entries in a fixed order: pending commercial
 * documents, documents awaiting the NFS-e print, and unprinted boletos. The rows are laid out
 * around the limit days counted back from the fake clock's today. One database is shared by the
 * suite, so the tests that depend on the boleto days set that parameter themselves before opening
 * a session.
 */
#include "checks/DocumentosPendentes.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "support/BancoTeste.h"
#include "support/SessaoConectada.h"

namespace melkora::checks {
namespace {

using namespace std::chrono;

// Day comes before month, as in the dates of the SQL rows; the year defaults to the one the fake
// clock uses.
constexpr year_month_day Dia(int d, int m, int a = 2026) {
    return year{a} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)};
}

TEST(SubtrairDiasUteis, EveryWeekdayAndCount) {
    // The week of Monday 14.12.2026.
    const struct {
        // Each row gives a start date with the expected results for one and three working days
        // back. From Monday 14.12 one day back is Friday 11.12, and two more reach Wednesday
        // 09.12. Saturday and Sunday both give Friday 18.12 for one day.
        year_month_day inicio;
        year_month_day menos1;
        year_month_day menos3;
    } casos[] = {
        {Dia(14, 12), Dia(11, 12), Dia(9, 12)},   // Monday
        {Dia(15, 12), Dia(14, 12), Dia(10, 12)},  // Tuesday
        {Dia(16, 12), Dia(15, 12), Dia(11, 12)},  // Wednesday
        {Dia(17, 12), Dia(16, 12), Dia(14, 12)},  // Thursday
        {Dia(18, 12), Dia(17, 12), Dia(15, 12)},  // Friday
        {Dia(19, 12), Dia(18, 12), Dia(16, 12)},  // Saturday
        {Dia(20, 12), Dia(18, 12), Dia(16, 12)},  // Sunday
    };
    for (const auto& caso : casos) {
        // Zero and negative counts return the start unchanged, even when it falls on a weekend.
        // The smallest 64-bit value is included because it has no positive counterpart, so
        // negating it would overflow.
        EXPECT_EQ(SubtrairDiasUteis(0, caso.inicio), caso.inicio);
        EXPECT_EQ(SubtrairDiasUteis(-1, caso.inicio), caso.inicio);
        EXPECT_EQ(SubtrairDiasUteis(std::numeric_limits<std::int64_t>::min(), caso.inicio),
                  caso.inicio);
        EXPECT_EQ(SubtrairDiasUteis(1, caso.inicio), caso.menos1);
        EXPECT_EQ(SubtrairDiasUteis(3, caso.inicio), caso.menos3);
    }
    // Crosses the year: Monday 04.01 goes to Friday 01.01, Thursday 31.12 and Wednesday 30.12. New
    // Year's Day counts as a working day, so only weekends are skipped.
    EXPECT_EQ(SubtrairDiasUteis(3, Dia(4, 1, 2027)), Dia(30, 12, 2026));
    // Ten working days are exactly two weeks, so Monday leads to Monday.
    EXPECT_EQ(SubtrairDiasUteis(10, Dia(14, 12)), Dia(30, 11));
}

TEST(SubtrairDiasUteis, LongCountsStepByStepAndHugeOnesStopAtTheFirstDate) {
    // The rule as written, one day at a time.
    const auto passoAPasso = [](int dias, year_month_day inicio) {
        sys_days dia{inicio};
        for (int i = 0; i < dias; ++i) {
            dia -= days{1};
            // Stepping back from Monday lands on Sunday, and two more days reach Friday. A start
            // on Sunday lands on Saturday instead, which the second test moves to Friday.
            if (weekday{dia} == Sunday) {
                dia -= days{2};
            }
            if (weekday{dia} == Saturday) {
                dia -= days{1};
            }
        }
        return year_month_day{dia};
    };
    // Fourteen consecutive starts cover each weekday twice, and counts up to 40 span eight working
    // weeks, so each combination of weekday and remainder is compared with the slow loop.
    for (int inicio = 0; inicio < 14; ++inicio) {
        const year_month_day data{sys_days{Dia(14, 12)} + days{inicio}};
        for (int dias = 0; dias <= 40; ++dias) {
            EXPECT_EQ(SubtrairDiasUteis(dias, data), passoAPasso(dias, data))
                << dias << " " << inicio;
        }
    }
    // Such counts would reach far before year 1, so the result is held at 01.01.0001. A loop over
    // single days would be impractical here, which is why the expected date is fixed.
    EXPECT_EQ(SubtrairDiasUteis(2147483647, Dia(14, 12)), Dia(1, 1, 1));
    EXPECT_EQ(SubtrairDiasUteis(std::numeric_limits<std::int64_t>::max(), Dia(14, 12)),
              Dia(1, 1, 1));
}

TEST(InteiroOuZero, WholeNumbersOnly) {
    // Blanks around the number are accepted, and one sign directly before the digits. Anything
    // else makes the whole text 0 rather than its leading digits: "3a" is not 3. A number too
    // large for 64 bits, such as the twenty nines, also gives 0.
    const struct {
        const char* texto;
        std::int64_t valor;
    } casos[] = {
        {"", 0},     {"3", 3},
        {" 3 ", 3},  {"\t4", 4},
        {"-2", -2},  {"+2", 2},
        {"abc", 0},  {"2.5", 0},
        {"2,5", 0},  {"3a", 0},
        {"- 2", 0},  {"+", 0},
        {"0x10", 0}, {"99999999999999999999", 0},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(InteiroOuZero(caso.texto), caso.valor) << "'" << caso.texto << "'";
    }
}

// Today is Monday 14.12.2026 (the fake clock): three working days back is Wednesday 09.12.
class DocumentosPendentes : public ::testing::Test {
protected:
    // Nature 5102 belongs to user 1 and 6102 to user 2, so the same rows give each user different
    // counts. Rows that must not count mostly differ from a counted one in a single condition, so
    // a lost condition changes a total.
    static void SetUpTestSuite() {
        banco_ = std::make_unique<teste::BancoTeste>();
        const std::string nf =
            "insert into MOV_NF_COMERCIO (ID_NF_COMERCIO, ID_NAT_OPERACAO, ID_ST_NF, "
            "ID_DOC_DUPLICA2, DT_EMISSAO) values ";
        const std::string mf =
            "insert into MOV_FINANCEIRO (ID_MOV_FINANCEIRO, ID_TP_MOV_FINANC, ID_TP_PAGTO, "
            "DT_EMISSAO, DT_BAIXA, NO_DOC_COBRANCA) values ";
        banco_->script(
            "insert into SIS_USUARIO (ID_USUARIO, ST_FATURAMENTO) values (1, 'S');\n"
            "insert into SIS_USUARIO (ID_USUARIO, ST_FATURAMENTO) values (2, 's');\n"
            "insert into TMP_NAT_OPERACAO_USUARIO (ID_NAT_OPERACAO, ID_USUARIO) values (5102, "
            "1);\n"
            "insert into TMP_NAT_OPERACAO_USUARIO (ID_NAT_OPERACAO, ID_USUARIO) values (6102, "
            "2);\n"
            "insert into TAB_PARAMETRO (ID_PARAMETRO) values (1);\n"
            // Pending: issued on the limit day or before, in states 1, 2, 6, of the user's
            // natures.
            + nf + "(1, 5102, 1, 5, '09.12.2026');\n" +  // limit day
            nf + "(2, 5102, 2, 5, '10.12.2026');\n" +    // day after
            nf + "(3, 5102, 6, 5, '01.12.2026');\n" +    //
            nf + "(4, 5102, 3, 5, '01.12.2026');\n" +    // other state
            nf + "(5, 6102, 1, 5, '01.12.2026');\n" +    // user 2's nature
            // NFS-e print: issued before today with ID_DOC_DUPLICA2 = 0.
            nf + "(6, 5102, 3, 0, '11.12.2026');\n" +  //
            nf + "(7, 5102, 3, 0, '14.12.2026');\n" +  // today
            nf + "(8, 6102, 3, 0, '11.12.2026');\n" +  // user 2's nature
            // Boletos: open receivables of payment types -2 and -3 without a bank document.
            mf + "(1, 2, -2, '11.12.2026', null, null);\n" +          // Friday
            mf + "(2, 2, -3, '10.12.2026', null, null);\n" +          // Thursday
            mf + "(3, 2, -2, '14.12.2026', null, null);\n" +          // today
            mf + "(4, 2, -1, '01.12.2026', null, null);\n" +          // other payment type
            mf + "(5, 2, -2, '01.12.2026', '02.12.2026', null);\n" +  // paid
            mf + "(6, 2, -3, '01.12.2026', null, '000123');\n" +      // printed
            mf + "(7, 1, -2, '01.12.2026', null, null);\n" +          // payable
            mf + "(8, 2, -2, '15.12.2026', null, null);\n");          // tomorrow
    }
    static void TearDownTestSuite() { banco_.reset(); }

    // Takes SQL text, quotes included, because the parameter is stored as a string and may be
    // null. The value stays in the shared database after the test ends.
    static void DiasRegistrarCobranca(const std::string& valor) {
        banco_->executar("update TAB_PARAMETRO set QT_DIAS_REGISTRAR_COB = " + valor);
    }

    static std::unique_ptr<teste::BancoTeste> banco_;
};

std::unique_ptr<teste::BancoTeste> DocumentosPendentes::banco_;

// With one boleto day the limit is Friday 11.12. Invoices 1 and 3 are pending, invoice 6 awaits
// its print, and boletos 1 and 2 are due for printing; boleto 3, issued today, is still too
// recent.
TEST_F(DocumentosPendentes, ThreeCountsAroundTheirLimitDays) {
    DiasRegistrarCobranca("'1'");
    teste::SessaoConectada janela(*banco_);
    janela.aviso.definirNumero(4);
    VerificarDocumentosPendentes(*janela.sessao, janela.falsa.relogio.hoje(), janela.aviso);

    EXPECT_EQ(janela.entradas(),
              (std::vector<std::string>{
                  "4)Existem 2 documentos pendentes em Operações Comerciais.",
                  "5)Existem 1 documentos aguardando a impressão do documento gerado para NFS-e.",
                  "6)Existem 2 boletos de contas a receber pedentes de impressão."}));
    EXPECT_EQ(janela.aviso.numero(), 7);
    EXPECT_EQ(janela.sessao->consultaTrabalho, nullptr);
    // The boleto count runs last, so its statement is the one left in the session. The text is
    // compared whole, with the user's id and the limit date already written into it.
    EXPECT_EQ(janela.sessao->sql,
              " select count(*) as qtde from mov_financeiro mf inner join sis_usuario sis on "
              "(sis.id_usuario = 1) where sis.ST_FATURAMENTO = 'S' and ( (mf.id_tp_pagto = -2) or "
              "(mf.id_tp_pagto = -3) ) and mf.id_tp_mov_financ = 2 and mf.dt_baixa is null and "
              "mf.no_doc_cobranca is null and mf.dt_emissao <= '11.12.2026'");
}

TEST_F(DocumentosPendentes, BoletoDaysFromTheParameter) {
    // Unreadable, empty, null and negative values all act as 0 days, so the limit is today and
    // boletos 1 to 3 count. Two days move the limit to Thursday 10.12, leaving only boleto 2;
    // three move it to 09.12, before all of them.
    const struct {
        const char* valor;
        const char* entrada;  // nullptr: none
    } casos[] = {
        {"null", "Existem 3 boletos"},
        {"''", "Existem 3 boletos"},
        {"'abc'", "Existem 3 boletos"},
        {"'2.5'", "Existem 3 boletos"},
        {"'-1'", "Existem 3 boletos"},
        {"'1'", "Existem 2 boletos"},
        {"' 2 '", "Existem 1 boletos"},
        {"'+2'", "Existem 1 boletos"},
        {"'3'", nullptr},
        {"'2147483647'", nullptr},
    };
    for (const auto& caso : casos) {
        DiasRegistrarCobranca(caso.valor);
        teste::SessaoConectada janela(*banco_);
        VerificarDocumentosPendentes(*janela.sessao, janela.falsa.relogio.hoje(), janela.aviso);
        const auto entradas = janela.entradas();
        // The two invoice entries do not depend on this parameter, so the size alone tells whether
        // the boleto entry was added. It must be an ASSERT, because the next step reads index 2.
        ASSERT_EQ(entradas.size(), caso.entrada ? 3u : 2u) << caso.valor;
        if (caso.entrada) {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            EXPECT_EQ(entradas[2].rfind(std::string("3)") + caso.entrada, 0), 0u)
                << caso.valor << ": " << entradas[2];
        }
    }
}

TEST_F(DocumentosPendentes, OnlyTheUsersNaturesAndBoletosForBillingUsers) {
    DiasRegistrarCobranca("'0'");
    {
        // Zero days would let three boletos through, so their absence comes from the lowercase
        // flag alone. The invoice counts ignore that flag and follow the user's natures: invoice 5
        // is pending and invoice 8 awaits printing.
        teste::SessaoConectada janela(*banco_, 2);  // ST_FATURAMENTO = 's'
        VerificarDocumentosPendentes(*janela.sessao, janela.falsa.relogio.hoje(), janela.aviso);
        EXPECT_EQ(janela.entradas(),
                  (std::vector<std::string>{"1)Existem 1 documentos pendentes em Operações "
                                            "Comerciais.",
                                            "2)Existem 1 documentos aguardando a impressão do "
                                            "documento gerado para NFS-e."}));
    }
    // An unknown user has neither natures nor a row in SIS_USUARIO, so none of the counts finds
    // anything and the numbering stays at 1.
    teste::SessaoConectada janela(*banco_, 99);
    VerificarDocumentosPendentes(*janela.sessao, janela.falsa.relogio.hoje(), janela.aviso);
    EXPECT_TRUE(janela.entradas().empty());
    EXPECT_EQ(janela.aviso.numero(), 1);
}

TEST_F(DocumentosPendentes, AnErrorKeepsTheEntriesAlreadyMade) {
    // The boleto days cannot be read: the first two counts have reported by then.
    banco_->executar("alter table TAB_PARAMETRO alter QT_DIAS_REGISTRAR_COB to QT_DIAS_X");
    teste::SessaoConectada janela(*banco_);
    EXPECT_THROW(
        VerificarDocumentosPendentes(*janela.sessao, janela.falsa.relogio.hoje(), janela.aviso),
        fb::Erro);
    EXPECT_EQ(janela.entradas().size(), 2u);
    // Entries are written as each count finishes, not collected until the end, so the next free
    // number is already 3.
    EXPECT_EQ(janela.aviso.numero(), 3);
    EXPECT_EQ(janela.sessao->consultaTrabalho, nullptr);
    // The database outlives this test, so the old column name must come back for the others.
    banco_->executar("alter table TAB_PARAMETRO alter QT_DIAS_X to QT_DIAS_REGISTRAR_COB");
}

}  // namespace
}  // namespace melkora::checks
