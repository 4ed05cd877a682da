#include "platform/windows/MensagemErro.h"

#include <windows.h>

#include <winhttp.h>

#include <gtest/gtest.h>

#include <string>

namespace melkora::platform::windows {
namespace {

// No error text shows an insert left unfilled; the errors we know read in our words.
TEST(MensagemErro, OurWordsWhereWeKnowTheErrorAndNoInsertEver) {
    const struct {
        DWORD codigo;
        const char* esperado;
    } conhecidos[] = {
        {ERROR_BAD_EXE_FORMAT,
         "o arquivo não é um programa ou biblioteca que este Windows possa carregar (erro 193)"},
        {ERROR_ACCESS_DENIED, "acesso negado (erro 5)"},
        {ERROR_MOD_NOT_FOUND,
         "a biblioteca, ou uma biblioteca de que ela precisa, não foi encontrada (erro 126)"},
        {ERROR_WINHTTP_CANNOT_CONNECT, "não foi possível conectar ao servidor (erro 12029)"},
    };
    for (const auto& caso : conhecidos) {
        EXPECT_EQ(mensagemErro(caso.codigo), caso.esperado);
    }

    // The system's text for the others, its inserts left out: "Invalid ordinal for %1".
    for (const DWORD codigo : {182ul, 317ul, 107ul}) {
        const std::string texto = mensagemErro(codigo);
        EXPECT_EQ(texto.find('%'), std::string::npos) << texto;
        EXPECT_TRUE(texto.ends_with(" (erro " + std::to_string(codigo) + ")")) << texto;
        EXPECT_GT(texto.size(), std::string(" (erro 182)").size() + 3) << texto;
    }
    EXPECT_EQ(mensagemErro(0xDEADBEu), "erro 14593470");
}

}  // namespace
}  // namespace melkora::platform::windows
