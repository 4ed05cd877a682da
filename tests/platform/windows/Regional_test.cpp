/*
 * Checks how Windows date and time pictures become strftime patterns, comparing each pattern and
 * then the text it gives for one fixed moment. A second test reads the real user's settings, whose
 * values vary, so it checks little more than that they are filled in.
 */
#include "platform/Regional.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "platform/windows/FormatoData.h"

namespace melkora::platform {
namespace {

// strftime returns 0 when the result does not fit and leaves the buffer unspecified, so the string
// is built from the returned length.
std::string Formatar(const std::string& padrao, const std::tm& t) {
    char texto[128];
    const std::size_t n = std::strftime(texto, sizeof texto, padrao.c_str(), &t);
    return std::string(texto, n);
}

TEST(RegionalWindows, PicturesOfTheRegionalSettingsAsStrftimePatterns) {
    const struct {
        const char* figura;
        const char* padrao;
        const char* texto;  // for 2024-03-05 07:08:09
    } casos[] = {
        {"dd/MM/yyyy", "%d/%m/%Y", "05/03/2024"},
        {"M/d/yyyy", "%#m/%#d/%Y", "3/5/2024"},
        {"yyyy-MM-dd", "%Y-%m-%d", "2024-03-05"},
        {"d.M.yy", "%#d.%#m.%y", "5.3.24"},
        {"HH:mm:ss", "%H:%M:%S", "07:08:09"},
        {"H:mm:ss", "%#H:%M:%S", "7:08:09"},
        {"h:mm:ss tt", "%#I:%M:%S %p", "7:08:09 AM"},
        {"hh'h'mm", "%Ih%M", "07h08"},
        {"dd 'de' MMMM", "%d de %B", "05 de March"},
        {"'It''s' d", "It's %#d", "It's 5"},
        {"gg yyyy", " %Y", " 2024"},
        {"100%", "100%%", "100%"},
    };
    std::tm t{};
    // Years count from 1900 and months from 0: 124 and 2 give March 2024.
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    t.tm_wday = 2;
    // Days count from 0: 31 + 29 + 4 = 64 in a leap year.
    t.tm_yday = 64;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.figura);
        const std::string padrao = windows::formatoStrftime(caso.figura);
        EXPECT_EQ(padrao, caso.padrao);
        EXPECT_EQ(Formatar(padrao, t), caso.texto);
    }
}

TEST(RegionalWindows, TheUsersSettingsAreRead) {
    const Regional r = Regional::doProcesso();
    EXPECT_FALSE(r.separadorDecimal.empty());
    EXPECT_FALSE(r.formatoDataCurta.empty());
    EXPECT_FALSE(r.formatoHoraLonga.empty());
    EXPECT_EQ(r.formatoDataCurta.find('\''), std::string::npos);
}

}  // namespace
}  // namespace melkora::platform
