#include "platform/PaginaSistema.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace melkora::platform::texto {
namespace {

// The system's ANSI code page as Windows' own programs take it: the registry's ACP, which the
// option "Use Unicode UTF-8 for worldwide language support" sets to 65001, else the system
// locale's default. The process's (GetACP) is UTF-8 here, as in the program, whenever the
// manifest's setting is honoured.
UINT PaginaDoSistema() {
    wchar_t texto[16] = {};
    DWORD tamanho = sizeof texto;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage",
                       L"ACP", RRF_RT_REG_SZ, nullptr, texto, &tamanho) != ERROR_SUCCESS) {
        ::GetLocaleInfoW(::GetSystemDefaultLCID(), LOCALE_IDEFAULTANSICODEPAGE, texto, 16);
    }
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
        case CP_UTF8:  // no byte-order mark
            esperado = texto;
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
