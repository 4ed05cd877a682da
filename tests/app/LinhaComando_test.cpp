/*
 * Checks how the command line is read in two steps: InterpretarLinhaComando picks the request from
 * the first argument, and InterpretarVerificacao takes the options that follow --verificar. Both
 * are tried with tables of argument lists and expected results. Errors come back as text in the
 * result, which is empty when the arguments are accepted.
 */
#include "app/LinhaComando.h"

#include <gtest/gtest.h>

namespace melkora::app {
namespace {

TEST(LinhaComando, OnlyTheFirstArgumentChoosesWhatIsAskedFor) {
    struct Caso {
        std::vector<std::string> argumentos;
        PedidoLinhaComando pedido;
    };
    // An option after the first position has no say: "--json" or "1" followed by "--verificar"
    // still runs the program, as does an empty list.
    for (const Caso& caso : {
             Caso{{}, PedidoLinhaComando::Executar},
             Caso{{"12"}, PedidoLinhaComando::Executar},
             Caso{{"--verificar"}, PedidoLinhaComando::Verificar},
             Caso{{"--verificar", "--json", "1"}, PedidoLinhaComando::Verificar},
             Caso{{"--json", "--verificar"}, PedidoLinhaComando::Executar},
             Caso{{"1", "--verificar"}, PedidoLinhaComando::Executar},
             Caso{{"--help", "--verificar"}, PedidoLinhaComando::Ajuda},
             Caso{{"--version"}, PedidoLinhaComando::Versao},
         }) {
        EXPECT_EQ(InterpretarLinhaComando(caso.argumentos), caso.pedido)
            << ::testing::PrintToString(caso.argumentos);
    }
}

TEST(LinhaComando, VerificarTakesJsonAndAUserIdInEitherOrder) {
    struct Caso {
        std::vector<std::string> argumentos;
        bool json;
        std::optional<std::string> usuario;
        std::string erro;
    };
    // A second id is an error that names it. A text such as -5, with a single dash, is taken as
    // the id, while --xml is an unknown option.
    for (const Caso& caso : {
             Caso{{"--verificar"}, false, std::nullopt, ""},
             Caso{{"--verificar", "1"}, false, "1", ""},
             Caso{{"--verificar", "--json"}, true, std::nullopt, ""},
             Caso{{"--verificar", "--json", "12"}, true, "12", ""},
             Caso{{"--verificar", "12", "--json"}, true, "12", ""},
             // The id is checked by the report itself, as the start-up would take it.
             Caso{{"--verificar", "12abc"}, false, "12abc", ""},
             Caso{{"--verificar", "-5"}, false, "-5", ""},
             Caso{{"--verificar", "1", "2"}, false, "1", "argumento a mais: 2"},
             Caso{{"--verificar", "--xml"}, false, std::nullopt, "opção desconhecida: --xml"},
         }) {
        SCOPED_TRACE(::testing::PrintToString(caso.argumentos));
        const OpcoesVerificacao opcoes = InterpretarVerificacao(caso.argumentos);
        EXPECT_EQ(opcoes.erro, caso.erro);
        // With an error, json and usuario are left unchecked, so the values given for them in
        // those rows count for nothing.
        if (caso.erro.empty()) {
            EXPECT_EQ(opcoes.json, caso.json);
            EXPECT_EQ(opcoes.usuario, caso.usuario);
        }
    }
}

TEST(LinhaComando, HelpNamesTheSelfCheck) {
    const std::string ajuda = TextoAjuda();
    // The usage line must open the text; the parts checked after it may stand anywhere.
    EXPECT_TRUE(ajuda.starts_with("Uso: melkoraAssistente [id do usuário]\n")) << ajuda;
    EXPECT_NE(ajuda.find("melkoraAssistente --verificar [--json] [id do usuário]"),
              std::string::npos);
    EXPECT_NE(ajuda.find("--json"), std::string::npos);
}

}  // namespace
}  // namespace melkora::app
