/*
 * Compares the text produced for quantities, money and SQL dates with literal expected strings.
 * Two tables run through the Brazilian settings, a third test swaps in other separators, and the
 * date test takes no regional settings at all. No state passes between the tests.
 */
#include <gtest/gtest.h>

#include <limits>

#include "checks/Formatos.h"

namespace melkora::checks {
namespace {

using namespace std::chrono;

const platform::Regional kBrasil = platform::Regional::brasileiro();

TEST(Formatos, QuantidadeGroupsByThreeWithTheRegionalSeparator) {
    const struct {
        std::int64_t valor;
        const char* esperado;
    } casos[] = {
        {0, "0"},
        {1, "1"},
        {999, "999"},
        {1000, "1.000"},
        {1234, "1.234"},
        {1500, "1.500"},
        {123456789, "123.456.789"},
        {1234567890123, "1.234.567.890.123"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(FormatarQuantidade(caso.valor, kBrasil), caso.esperado) << caso.valor;
    }
}

// Ties go away from zero: 50 gives 0,01 and -50 gives -0,01, while 49 is dropped. A carry can run
// through the whole number, since 9999999950 is 999999.9950 and becomes 1.000.000,00.
TEST(Formatos, ValorRoundsHalfAwayFromZeroToCents) {
    const struct {
        // Ten-thousandths of a real, so 12345000 is 1234.50. The table ends with both limits of
        // the type because the magnitude of the minimum does not fit in it, and a plain negation
        // would overflow.
        std::int64_t decimosDeMilesimo;
        const char* esperado;
    } casos[] = {
        {0, "R$ 0,00"},
        {12345000, "R$ 1.234,50"},
        {12345600, "R$ 1.234,56"},
        {49, "R$ 0,00"},
        {50, "R$ 0,01"},  // half a cent
        {150, "R$ 0,02"},
        {250, "R$ 0,03"},
        {19950, "R$ 2,00"},
        {9999999950, "R$ 1.000.000,00"},
        {12345678912, "R$ 1.234.567,89"},
        {-49, "R$ 0,00"},  // rounds to zero: no sign
        {-50, "-R$ 0,01"},
        {-12345000, "-R$ 1.234,50"},
        {std::numeric_limits<std::int64_t>::max(), "R$ 922.337.203.685.477,58"},
        {std::numeric_limits<std::int64_t>::min(), "-R$ 922.337.203.685.477,58"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(FormatarValor(fb::Moeda{caso.decimosDeMilesimo}, kBrasil), caso.esperado)
            << caso.decimosDeMilesimo;
    }
}

TEST(Formatos, OtherRegionalSeparators) {
    platform::Regional americano;
    americano.separadorMilhar = ",";
    americano.separadorDecimal = ".";
    EXPECT_EQ(FormatarQuantidade(1234567, americano), "1,234,567");
    // The currency sign stays R$ here; only the separators follow the regional settings.
    EXPECT_EQ(FormatarValor(fb::Moeda{12345000}, americano), "R$ 1,234.50");

    platform::Regional semMilhar;
    semMilhar.separadorMilhar = "";
    semMilhar.separadorDecimal = ",";
    EXPECT_EQ(FormatarQuantidade(1500, semMilhar), "1500");
    EXPECT_EQ(FormatarValor(fb::Moeda{12345000}, semMilhar), "R$ 1234,50");

    platform::Regional espacoFino;  // multi-byte separators of some locales
    espacoFino.separadorMilhar = "\u202f";
    espacoFino.separadorDecimal = ",";
    EXPECT_EQ(FormatarQuantidade(1500, espacoFino), "1\u202f500");
}

// Day and month are padded to two digits and the year to four. The single quotes are part of the
// result.
TEST(Formatos, DataSqlIsDayMonthYearWithFullStops) {
    EXPECT_EQ(DataSql(year{2026} / December / 14), "'14.12.2026'");
    EXPECT_EQ(DataSql(year{2027} / January / 4), "'04.01.2027'");
    EXPECT_EQ(DataSql(year{1} / January / 1), "'01.01.0001'");
}

}  // namespace
}  // namespace melkora::checks
