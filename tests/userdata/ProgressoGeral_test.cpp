/*
 * Checks a bounded progress gauge by itself, then the progress window that shows it, using a fake
 * user interface in place of a real one. The gauge cases run from a table, each on a new gauge.
 * The window tests call free functions that show, define, advance and close, all working on the
 * one window slot held by the fake. They then read that slot, a count of windows created and a
 * list of recorded gauge states. Define and advance act only while a window is open.
 */
#include "userdata/ProgressoGeral.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/PlataformaFalsa.h"

namespace melkora::userdata {
namespace {

using Estado = platform::Ui::MedidorProgresso;

TEST(Medidor, HoldsTheValueWithinTheRangeAndRefusesAnInvertedOne) {
    struct Caso {
        const char* nome;
        // Steps inside a case are joined by the comma operator, so they run strictly left to
        // right. The order matters where one limit moves the value set before it.
        std::function<void(Medidor&)> passos;
        // Fields read minimum, maximum, value, percentage. The percentage is measured from the
        // minimum and truncated: -5 in -10..100 is 5 of 110, so 4.
        Estado esperado;  // ignored when the last step throws
        bool recusa = false;
    };
    const Caso casos[] = {
        {"design-time state", [](Medidor&) {}, {0, 100, 0, 0}},
        {"value below the minimum", [](Medidor& m) { m.definirPosicao(-5); }, {0, 100, 0, 0}},
        {"value above the maximum", [](Medidor& m) { m.definirPosicao(150); }, {0, 100, 100, 100}},
        {"percentage truncates",
         [](Medidor& m) { m.definirMaximo(3), m.definirPosicao(2); },
         {0, 3, 2, 66}},
        {"raising the minimum pulls the value up",
         [](Medidor& m) { m.definirPosicao(10), m.definirMinimo(40); },
         {40, 100, 40, 0}},
        {"lowering the maximum pulls the value down",
         [](Medidor& m) { m.definirPosicao(90), m.definirMaximo(50); },
         {0, 50, 50, 100}},
        {"empty range shows 0 %", [](Medidor& m) { m.definirMaximo(0); }, {0, 0, 0, 0}},
        {"advance at the maximum stays there",
         [](Medidor& m) { m.definirMaximo(1), m.avancar(), m.avancar(); },
         {0, 1, 1, 100}},
        {"advance at INT_MAX does not overflow",
         [](Medidor& m) { m.definirMaximo(INT_MAX), m.definirPosicao(INT_MAX), m.avancar(); },
         {0, INT_MAX, INT_MAX, 100}},
        {"negative range",
         [](Medidor& m) { m.definirMinimo(-10), m.definirPosicao(-5); },
         {-10, 100, -5, 4}},
        {"maximum below the minimum", [](Medidor& m) { m.definirMaximo(-1); }, {}, true},
        {"minimum above the maximum", [](Medidor& m) { m.definirMinimo(101); }, {}, true},
    };
    for (const Caso& caso : casos) {
        Medidor medidor;
        if (caso.recusa) {
            EXPECT_THROW(caso.passos(medidor), std::out_of_range) << caso.nome;
            // A refused limit must leave the gauge as it was, so the check comes after the throw.
            EXPECT_EQ(medidor.estado(), (Estado{0, 100, 0, 0})) << caso.nome;
        } else {
            caso.passos(medidor);
            EXPECT_EQ(medidor.estado(), caso.esperado) << caso.nome;
        }
    }
}

class Progresso : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so counts and recorded states start afresh.
    teste::UiFalsa ui;
};

TEST_F(Progresso, ShowCreatesAWindowWithTheDesignTimeTexts) {
    MostrarProgresso(ui);
    // Stops the test here if there is no window, because the next lines dereference it.
    ASSERT_TRUE(ui.progresso);
    EXPECT_EQ(ui.janelasProgresso, 1);
    EXPECT_EQ(ui.progresso->legenda, "frmProgressoGeral");
    EXPECT_EQ(ui.progresso->titulo, "lblTitulo");
    EXPECT_EQ(ui.progresso->rodape, "lblRodape");
    EXPECT_EQ(ui.progresso->medidor, (Estado{0, 100, 0, 0}));
}

TEST_F(Progresso, DefineSetsTheTextsAndResetsTheGaugeToTheNewRange) {
    MostrarProgresso(ui);
    DefinirProgresso(ui, "a", "b", "c", 0, 100);
    for (int i = 0; i < 50; ++i) {
        AvancarProgresso(ui);
    }
    // Confirms the gauge really is half full; otherwise the reset below would prove nothing.
    ASSERT_EQ(ui.progresso->medidor, (Estado{0, 100, 50, 50}));
    // The later comparison is against the whole list, so states recorded up to here must go.
    ui.medidoresProgresso.clear();

    DefinirProgresso(ui, "Aguarde ...", "Atualizando tabela de produtos do usuário ana",
                     "Aguarde o processamento...", 0, 1);

    EXPECT_EQ(ui.progresso->legenda, "Aguarde ...");
    EXPECT_EQ(ui.progresso->titulo, "Atualizando tabela de produtos do usuário ana");
    EXPECT_EQ(ui.progresso->rodape, "Aguarde o processamento...");
    // Painted zeroed, then with the new range at 0 %.
    EXPECT_EQ(ui.medidoresProgresso, (std::vector<Estado>{{0, 0, 0, 0}, {0, 1, 0, 0}}));

    AvancarProgresso(ui);
    AvancarProgresso(ui);
    EXPECT_EQ(ui.progresso->medidor, (Estado{0, 1, 1, 100}));
}

TEST_F(Progresso, AnyRangeFollowsAnyEarlierOneButAnInvertedOneIsRefused) {
    MostrarProgresso(ui);
    // From the zeroed gauge the maximum has to be set first: a minimum of 500 would be refused
    // against a maximum of 0. Once 900 is in place, the minimum pulls the value from 0 up to 500.
    DefinirProgresso(ui, "", "", "", 500, 900);
    EXPECT_EQ(ui.progresso->medidor, (Estado{500, 900, 500, 0}));
    // The zeroed value stays inside a range that reaches below 0.
    DefinirProgresso(ui, "", "", "", -20, 3);
    // The value 0 lies 20 steps into a range of 23, and 2000 / 23 truncates to 86.
    EXPECT_EQ(ui.progresso->medidor, (Estado{-20, 3, 0, 86}));

    // The maximum 4 is accepted, then the minimum 5 exceeds it and throws. Nothing is rolled back,
    // so the gauge keeps 0..4.
    EXPECT_THROW(DefinirProgresso(ui, "", "", "", 5, 4), std::out_of_range);
    EXPECT_EQ(ui.progresso->medidor, (Estado{0, 4, 0, 0}));  // the maximum was taken
    // Here the first step already fails, since -1 is below the zeroed minimum, and the gauge stays
    // at 0..0.
    EXPECT_THROW(DefinirProgresso(ui, "", "", "", 0, -1), std::out_of_range);
    EXPECT_EQ(ui.progresso->medidor, (Estado{0, 0, 0, 0}));
}

TEST_F(Progresso, CloseWithoutAWindowOrTwiceDoesNothing) {
    FecharProgresso(ui);
    EXPECT_FALSE(ui.progresso);
    MostrarProgresso(ui);
    FecharProgresso(ui);
    FecharProgresso(ui);
    EXPECT_FALSE(ui.progresso);
    // The count is of windows created, so closing does not lower it.
    EXPECT_EQ(ui.janelasProgresso, 1);
}

TEST_F(Progresso, AWindowClosedByTheUserLeavesTheJobGoingOn) {
    MostrarProgresso(ui);
    ui.progresso.reset();  // the close button
    EXPECT_NO_THROW(DefinirProgresso(ui, "a", "b", "c", 0, 1));
    EXPECT_NO_THROW(AvancarProgresso(ui));
    EXPECT_NO_THROW(FecharProgresso(ui));
    // Showing the window records no state, and neither do calls made once it is gone.
    EXPECT_TRUE(ui.medidoresProgresso.empty());
}

TEST_F(Progresso, ShowAfterCloseStartsAFreshWindow) {
    MostrarProgresso(ui);
    DefinirProgresso(ui, "Aguarde ...", "t", "r", 0, 1);
    AvancarProgresso(ui);
    FecharProgresso(ui);

    MostrarProgresso(ui);
    ASSERT_TRUE(ui.progresso);
    // A count of 2 shows that a second window was made, not the first one reused with its old
    // texts and full gauge.
    EXPECT_EQ(ui.janelasProgresso, 2);
    EXPECT_EQ(ui.progresso->legenda, "frmProgressoGeral");
    EXPECT_EQ(ui.progresso->titulo, "lblTitulo");
    EXPECT_EQ(ui.progresso->medidor, (Estado{0, 100, 0, 0}));
}

}  // namespace
}  // namespace melkora::userdata
