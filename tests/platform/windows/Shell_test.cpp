/*
 * Starts copies of a helper program through the shell object and judges each start by the file the
 * helper writes: its command line, its window state, then its environment, one variable a line.
 * The fixture sets the variables before each test, among them the one holding the output path, so
 * the helper must inherit that one while the MELKORA_ ones stay behind. Each test then checks that
 * this process still has its own.
 */
#include "platform/Shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "Auxiliar.h"
#include "platform/Arquivos.h"
#include "platform/Variaveis.h"
#include "support/PastaTemporaria.h"
#include "support/VariavelAmbiente.h"

namespace melkora::platform {
namespace {

namespace arquivos = platform::arquivos;
using namespace std::chrono_literals;
using teste::VariavelAmbiente;

struct Saida {
    std::string linhaComando;
    std::string janela;
    std::vector<std::string> ambiente;
};

// The order of reading is the file's format: two fixed lines, then variables to the end. A missing
// line leaves its field empty instead of failing here, so the fault shows up in the caller's
// comparisons.
Saida LerSaida(const std::string& conteudo) {
    Saida saida;
    std::istringstream linhas(conteudo);
    std::getline(linhas, saida.linhaComando);
    std::getline(linhas, saida.janela);
    for (std::string linha; std::getline(linhas, linha);) {
        saida.ambiente.push_back(linha);
    }
    return saida;
}

// Compares the first eight characters in upper case, so "Melkora_Outra=x" counts as "MELKORA_". An
// entry shorter than that is taken whole and cannot match.
bool TemVariavelPropria(const std::vector<std::string>& ambiente) {
    for (const std::string& v : ambiente) {
        std::string nome = v.substr(0, 8);
        for (char& c : nome) {
            // Only a to z change, as in k (107) to K (75); the bytes of accented letters stay as
            // they are.
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        }
        if (nome == "MELKORA_") {
            return true;
        }
    }
    return false;
}

class ShellWindows : public testing::Test {
protected:
    ShellWindows()
        : senha_("MELKORA_DB_PASSWORD", "segredo"),
          misturada_("Melkora_Outra", "x"),
          outra_("OUTRA_VARIAVEL", "fica ção"),
          saida_("AUXILIAR_SAIDA", arquivoSaida().c_str()) {}

    std::string arquivoSaida() const { return arquivos::juntar(pasta_.caminho(), "saída.txt"); }

    // Must stay declared before saida_: members are built in this order, and the constructor calls
    // arquivoSaida(), which reads this folder's path.
    teste::PastaTemporaria pasta_;
    VariavelAmbiente senha_;
    // Windows ignores case in variable names, so a mixed-case one has to be held back too.
    VariavelAmbiente misturada_;
    // The counterpart: a variable that is not ours must arrive, with its accents intact.
    VariavelAmbiente outra_;
    VariavelAmbiente saida_;
    ShellSistema shell_;
};

// The updater is started as the shell's "open" starts it, shown normally (a program that asks
// for administrator rights is elevated that way): the parameter text as one command line,
// blanks as given, no quotes added, and none of our variables.
TEST_F(ShellWindows, IniciarPassesTheParameterTextAndNoVariableOfOurs) {
    const std::string pastaAtualizacao = pasta_.criarPasta("Atualização Nova");
    const std::string atualizador = arquivos::juntar(pastaAtualizacao, "melkoraAtualizador.exe");
    ASSERT_TRUE(arquivos::copiarArquivo(teste::ProgramaAuxiliar(), atualizador));
    // The last two elements are one value cut at its blank; joined again by a single space they
    // read "@Amelkora Assistente.exe".
    const std::vector<std::string> argumentos = {"@F1", "@MC:\\Dados§Nova\\Update",
                                                 "@EC:\\Program§Files\\melkora", "@Amelkora",
                                                 "Assistente.exe"};
    ASSERT_TRUE(shell_.iniciar(atualizador, argumentos));
    // The helper writes on its own time after the start, hence the wait of up to 20 seconds.
    const auto conteudo = teste::EsperarArquivo(arquivoSaida(), 20s);
    ASSERT_TRUE(conteudo);
    const Saida saida = LerSaida(*conteudo);
    EXPECT_EQ(saida.linhaComando, "\"" + atualizador +
                                      "\" @F1 @MC:\\Dados§Nova\\Update "
                                      "@EC:\\Program§Files\\melkora @Amelkora Assistente.exe");
    EXPECT_EQ(saida.janela, "janela: " + std::to_string(SW_SHOWNORMAL));
    EXPECT_FALSE(TemVariavelPropria(saida.ambiente));
    EXPECT_NE(std::find(saida.ambiente.begin(), saida.ambiente.end(), "OUTRA_VARIAVEL=fica ção"),
              saida.ambiente.end());
    EXPECT_EQ(variaveis::ler("MELKORA_DB_PASSWORD"), "segredo");

    // A program that does not exist has to be reported as false.
    EXPECT_FALSE(shell_.iniciar(arquivos::juntar(pastaAtualizacao, "falta.exe"), argumentos));
}

// The shell's "open" takes no environment: ours goes without our variables for the moment of
// the start, and comes back whole.
TEST_F(ShellWindows, AbrirStartsTheDocumentsProgramWithoutOurVariables) {
    const std::string programa = arquivos::juntar(pasta_.caminho(), "Aviso ção.exe");
    ASSERT_TRUE(arquivos::copiarArquivo(teste::ProgramaAuxiliar(), programa));
    // Nothing is returned to check, so only the helper's file shows that the program ran.
    shell_.abrir(programa);
    const auto conteudo = teste::EsperarArquivo(arquivoSaida(), 20s);
    ASSERT_TRUE(conteudo);
    const Saida saida = LerSaida(*conteudo);
    EXPECT_NE(saida.linhaComando.find("Aviso ção.exe"), std::string::npos);
    EXPECT_FALSE(TemVariavelPropria(saida.ambiente));
    EXPECT_EQ(variaveis::ler("MELKORA_DB_PASSWORD"), "segredo");
    EXPECT_EQ(variaveis::ler("Melkora_Outra"), "x");

    // A document that does not exist: nothing happens, nothing is shown.
    shell_.abrir(arquivos::juntar(pasta_.caminho(), "falta.txt"));
}

}  // namespace
}  // namespace melkora::platform
