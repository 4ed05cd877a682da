#include "platform/Regional.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "support/PastaTemporaria.h"
#include "support/VariavelAmbiente.h"

namespace melkora::platform {
namespace {

using teste::PastaTemporaria;
using teste::VariavelAmbiente;

// Puts the C locale back at the end, whatever the test set.
struct RestauraLocale {
    ~RestauraLocale() { std::setlocale(LC_ALL, "C"); }
};

TEST(Regional, Brasileiro) {
    const Regional r = Regional::brasileiro();
    EXPECT_EQ(r.separadorMilhar, ".");
    EXPECT_EQ(r.separadorDecimal, ",");
    EXPECT_EQ(r.formatoDataCurta, "%d/%m/%Y");
    EXPECT_EQ(r.formatoHoraLonga, "%H:%M:%S");
}

TEST(Regional, LocaleC) {
    RestauraLocale restaura;
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    const Regional r = Regional::doProcesso();
    EXPECT_EQ(r.separadorMilhar, "");  // the C locale has none, and none is made up
    EXPECT_EQ(r.separadorDecimal, ".");
    EXPECT_EQ(r.formatoDataCurta, "%m/%d/%y");
    EXPECT_EQ(r.formatoHoraLonga, "%H:%M:%S");
}

// pt_BR is compiled from the system's locale sources into a temporary folder, since no
// locale beyond C is installed.
TEST(Regional, LocaleBrasileiroPorCategoria) {
    PastaTemporaria pasta;
    const std::string comando =
        "localedef -i pt_BR -f UTF-8 '" + (pasta / "pt_BR.UTF-8") + "' >/dev/null 2>&1";
    if (std::system(comando.c_str()) != 0) {
        GTEST_SKIP() << "localedef cannot build pt_BR here";
    }
    VariavelAmbiente locpath("LOCPATH", pasta.caminho().c_str());
    RestauraLocale restaura;

    ASSERT_NE(std::setlocale(LC_ALL, "pt_BR.UTF-8"), nullptr);
    Regional r = Regional::doProcesso();
    EXPECT_EQ(r.separadorMilhar, ".");
    EXPECT_EQ(r.separadorDecimal, ",");
    EXPECT_EQ(r.formatoDataCurta, "%d/%m/%Y");
    EXPECT_EQ(r.formatoHoraLonga, "%T");

    // Separators follow LC_NUMERIC, formats LC_TIME.
    ASSERT_NE(std::setlocale(LC_TIME, "C"), nullptr);
    r = Regional::doProcesso();
    EXPECT_EQ(r.separadorDecimal, ",");
    EXPECT_EQ(r.formatoDataCurta, "%m/%d/%y");
    ASSERT_NE(std::setlocale(LC_TIME, "pt_BR.UTF-8"), nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
    r = Regional::doProcesso();
    EXPECT_EQ(r.separadorDecimal, ".");
    EXPECT_EQ(r.formatoDataCurta, "%d/%m/%Y");
}

}  // namespace
}  // namespace melkora::platform
