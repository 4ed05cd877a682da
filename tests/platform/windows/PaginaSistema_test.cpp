#include "platform/PaginaSistema.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace melkora::platform::texto {
namespace {

// The system locale's ANSI code page, asked the way Windows' own settings give it. The process's
// (GetACP) is UTF-8 here, as in the program, whenever the manifest's setting is honoured.
UINT PaginaDoSistema() {
    wchar_t texto[8] = {};
    ::GetLocaleInfoW(::GetSystemDefaultLCID(), LOCALE_IDEFAULTANSICODEPAGE, texto, 8);
    return static_cast<UINT>(std::wcstoul(texto, nullptr, 10));
}

// A notice line with a Brazilian name, letters that neither code page has but for which the
// system knows a best fit, and one that has none. The end-to-end tests run this under several
// system locales and read the code page from the line printed here.
TEST(PaginaSistema, NoticeTextTakesTheSystemsAnsiCodePageWithBestFit) {
    const UINT pagina = PaginaDoSistema();
    std::printf("pagina do sistema: %u\n", pagina);
    const std::string texto = "Olá, conceição.\r\nĀ ć Пр ✓";
    std::string esperado;
    switch (pagina) {
        case 1252:
            esperado = "Ol\xE1, concei\xE7\xE3o.\r\nA c ?? ?";
            break;
        case 1251:
            esperado = "Ola, conceicao.\r\nA c \xCF\xF0 ?";
            break;
        default:
            GTEST_SKIP() << "página de código " << pagina << " fora da tabela do teste";
    }
    EXPECT_EQ(paraPaginaSistema(texto), esperado);
    EXPECT_EQ(paraPaginaSistema(""), "");
    EXPECT_EQ(paraPaginaSistema("ASCII puro\r\n"), "ASCII puro\r\n");
}

}  // namespace
}  // namespace melkora::platform::texto
