#include "app/UnSobre.h"

#include <gtest/gtest.h>

namespace melkora::app {
namespace {

std::tm Instante(int ano, int mes, int dia, int h, int m, int s) {
    std::tm t{};
    t.tm_year = ano - 1900;
    t.tm_mon = mes - 1;
    t.tm_mday = dia;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    return t;
}

platform::Regional Formatos(std::string data, std::string hora) {
    platform::Regional r;
    r.formatoDataCurta = std::move(data);
    r.formatoHoraLonga = std::move(hora);
    return r;
}

TEST(TextoVersao, DateAndTimeWithoutTheLastThreeCharacters) {
    struct Caso {
        std::tm instante;
        platform::Regional regional;
        std::string esperado;
    };
    const Caso casos[] = {
        {Instante(2026, 12, 14, 14, 5, 37), platform::Regional::brasileiro(),
         "Versão: 14/12/2026 14:05"},
        {Instante(2026, 3, 1, 0, 0, 0), platform::Regional::brasileiro(),
         "Versão: 01/03/2026 00:00"},
        {Instante(2024, 2, 29, 23, 59, 59), platform::Regional::brasileiro(),
         "Versão: 29/02/2024 23:59"},
        // The C locale's formats.
        {Instante(2026, 12, 14, 14, 5, 37), Formatos("%m/%d/%y", "%H:%M:%S"),
         "Versão: 12/14/26 14:05"},
        // A 12-hour long time loses its AM/PM marker instead of the seconds.
        {Instante(2026, 12, 14, 14, 5, 37), Formatos("%m/%d/%Y", "%I:%M:%S %p"),
         "Versão: 12/14/2026 02:05:37"},
        // Characters, not bytes: three multi-byte characters go.
        {Instante(2026, 12, 14, 14, 5, 37), Formatos("%Y年%m月%d日", "%H時%M分%S秒"),
         "Versão: 2026年12月14日 14時05分"},
        // A time format without seconds loses the minutes' digits too, as the rule says.
        {Instante(2026, 12, 14, 14, 5, 37), Formatos("%d/%m/%Y", "%H:%M"), "Versão: 14/12/2026 14"},
        {Instante(2026, 12, 14, 14, 5, 37), Formatos("", ""), "Versão: "},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.esperado);
        EXPECT_EQ(TextoVersao(caso.instante, caso.regional), caso.esperado);
    }
}

}  // namespace
}  // namespace melkora::app
