#include "platform/Texto.h"

#include <gtest/gtest.h>

#include <string>

namespace melkora::platform::texto {
namespace {

TEST(Texto, Utf8Valido) {
    struct Caso {
        std::string bytes;
        bool valido;
    };
    const Caso casos[] = {
        {"", true},
        {"ascii \x01\x7F", true},
        {std::string("nul\0", 4), true},
        {"ação €", true},
        {"\xF0\x9F\x98\x80", true},   // U+1F600
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"\xED\x9F\xBF", true},       // U+D7FF
        {"\xC0\x80", false},          // overlong NUL
        {"\xC1\xBF", false},          // overlong
        {"\xE0\x80\x80", false},      // overlong
        {"\xF0\x80\x80\x80", false},  // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xC3", false},  // cut short
        {"\xE2\x82", false},
        {"a\x80", false},  // lone continuation
        {"\xC3\x28", false},
        {"\xE2\x82\x28", false},
        {"\xFF", false},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(utf8Valido(caso.bytes), caso.valido) << testing::PrintToString(caso.bytes);
    }
}

TEST(Texto, Utf8OuCp1252) {
    struct Caso {
        std::string bytes;
        std::string esperado;
    };
    const Caso casos[] = {
        {"Programação", "Programação"},
        {"Programa\xE7\xE3o", "Programação"},
        {"\x80\x8A\x9F\xA0\xFF", "€ŠŸ\u00A0ÿ"},
        // Bytes the code page leaves undefined become the C1 control of the same value.
        {"\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D"},
        // One byte that is not UTF-8 makes the whole text Windows-1252.
        {"é\xE9", "Ã©é"},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(utf8OuCp1252(caso.bytes), caso.esperado) << testing::PrintToString(caso.bytes);
    }
    for (int b = 0; b < 256; ++b) {
        const std::string saida = utf8OuCp1252(std::string(1, static_cast<char>(b)) + "\xFF");
        EXPECT_TRUE(utf8Valido(saida)) << b;
    }
}

TEST(Texto, CaixaEAparar) {
    EXPECT_EQ(maiusculasAscii("melkoraEmpresa4.exe ação"), "MELKORAEMPRESA4.EXE AçãO");
    EXPECT_TRUE(iguaisSemCaixa("Conectado.TXT", "conectado.txt"));
    EXPECT_FALSE(iguaisSemCaixa("ação", "AÇÃO"));
    EXPECT_FALSE(iguaisSemCaixa("abc", "abcd"));
    EXPECT_FALSE(iguaisSemCaixa("a[", "A{"));  // only letters fold
    EXPECT_TRUE(terminaComSemCaixa("envio.CFE", ".cfe"));
    EXPECT_FALSE(terminaComSemCaixa("cfe", ".cfe"));
    EXPECT_EQ(aparar(" \t a b \t "), "a b");
    EXPECT_EQ(aparar("\r\va\f"), "\r\va\f");  // only blanks and tabs
    EXPECT_EQ(aparar(" \t "), "");
}

}  // namespace
}  // namespace melkora::platform::texto
