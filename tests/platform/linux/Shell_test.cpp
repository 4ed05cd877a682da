/*
 * Starts real programs through ShellSistema and inspects what they received. The tests install
 * small shell scripts in a temporary folder that comes first in PATH, so a script named "xdg-open"
 * stands in for the desktop's opener. A script writes its arguments or environment to the file
 * named by REGISTRO_TESTE, and argumentosRegistrados waits for that file, since the started
 * program runs beside the test. Other tests cover starts that must fail and the removal of ended
 * processes.
 */
#include "platform/Shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Arquivos.h"
#include "support/PastaTemporaria.h"
#include "support/VariavelAmbiente.h"

namespace melkora::platform {
namespace {

using namespace std::chrono_literals;
using teste::PastaTemporaria;
using teste::VariavelAmbiente;

// A stand-in program that writes its arguments, each ended by a NUL, to $REGISTRO_TESTE (a name
// outside our own "MELKORA_" settings, which no started program gets).
const std::string kRegistrador =
    "#!/bin/sh\n"
    "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$REGISTRO_TESTE.tmp\"\n"
    "mv \"$REGISTRO_TESTE.tmp\" \"$REGISTRO_TESTE\"\n";

// Writes a script and sets its mode with chmod, so the result does not depend on the umask. A mode
// of 0644 gives a file that cannot be executed.
std::string instalar(const PastaTemporaria& pasta, const std::string& nome,
                     const std::string& conteudo, mode_t modo = 0755) {
    const std::string caminho = pasta.escrever(nome, conteudo);
    ::chmod(caminho.c_str(), modo);
    return caminho;
}

// The arguments the stand-in recorded, once it has run.
std::optional<std::vector<std::string>> argumentosRegistrados(const std::string& registro) {
    // Polls every 20 ms for up to 10 seconds. The scripts write a ".tmp" file and rename it at the
    // end, so once the record can be read it is complete.
    for (auto limite = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < limite; std::this_thread::sleep_for(20ms)) {
        if (auto conteudo = arquivos::lerArquivo(registro)) {
            std::vector<std::string> argumentos;
            std::istringstream fluxo(*conteudo);
            // Each NUL ends one item, so an empty argument survives: "a\0\0b\0" gives "a", "" and
            // "b", with no extra item after the last NUL.
            for (std::string a; std::getline(fluxo, a, '\0');) {
                argumentos.push_back(a);
            }
            return argumentos;
        }
    }
    // Differs from an empty list, which means that the program ran and received no arguments.
    return std::nullopt;
}

// True for a zombie as well, because its /proc entry stays until the parent waits for it.
bool processoExiste(const std::string& pid) {
    return std::filesystem::exists("/proc/" + pid);
}

// The order of the members matters, as they are initialized from top to bottom: `registro` needs
// `saida`, and `path_` must read the old PATH before `path` replaces it. The old PATH is kept at
// the end so that the scripts still find env and mv.
class ShellTeste : public testing::Test {
protected:
    PastaTemporaria bin;
    PastaTemporaria saida;
    std::string registro = saida / "argv";
    VariavelAmbiente varRegistro{"REGISTRO_TESTE", registro.c_str()};
    std::string path_ = bin.caminho() + ":" + std::getenv("PATH");
    VariavelAmbiente path{"PATH", path_.c_str()};
    ShellSistema shell;
};

TEST_F(ShellTeste, AbrirPassaOCaminhoComoUmArgumentoSemAvaliar) {
    instalar(bin, "xdg-open", kRegistrador);
    // If a shell evaluated this path, its substitutions would create "invadido" and "crase", and
    // the quotes, spaces and "*" would change or split the argument.
    const std::string caminho = saida / "Caixa de Saída/a \"b\" 'c' $(touch " + saida.caminho() +
                                "/invadido) `touch " + saida.caminho() + "/crase`; $HOME *.txt";
    shell.abrir(caminho);
    // This wait comes first: the two files can only be judged absent once the program has run.
    EXPECT_EQ(argumentosRegistrados(registro), std::vector<std::string>{caminho});
    EXPECT_FALSE(arquivos::arquivoExiste(saida / "invadido"));
    EXPECT_FALSE(arquivos::arquivoExiste(saida / "crase"));
}

TEST_F(ShellTeste, IniciarPassaOsArgumentosComoSao) {
    const std::string programa = instalar(bin, "melkoraAtualizador.exe", kRegistrador);
    // The empty string must arrive as an argument of its own, and "$(id)" as plain text.
    const std::vector<std::string> argumentos = {"/opt/melkora/Update", "", "a b", "$(id)", "-x"};
    EXPECT_TRUE(shell.iniciar(programa, argumentos));
    EXPECT_EQ(argumentosRegistrados(registro), argumentos);
}

TEST_F(ShellTeste, IniciarPeloPath) {
    // The name has no slash, so it is looked up in PATH, where `bin` stands first.
    instalar(bin, "registrador", kRegistrador);
    EXPECT_TRUE(shell.iniciar("registrador", {"1"}));
    EXPECT_EQ(argumentosRegistrados(registro), std::vector<std::string>{"1"});
}

TEST_F(ShellTeste, IniciarFalhaQuandoNaoHaComoExecutar) {
    const std::string semPermissao = instalar(bin, "sem-permissao", kRegistrador, 0644);
    // Executable but without a "#!" line, so the kernel refuses it. execvp would hand such a file
    // to sh, whereas here the start must fail.
    const std::string semFormato = instalar(bin, "sem-formato", "isto nao e um programa\n");
    for (const std::string& programa :
         {bin / "nao-existe.exe", std::string("melkora-programa-que-nao-existe"), semPermissao,
          semFormato, bin.caminho(), std::string("")}) {
        EXPECT_FALSE(shell.iniciar(programa, {"x"})) << programa;
    }
    EXPECT_FALSE(arquivos::arquivoExiste(registro));
}

// Our own settings (the database password among them) stay with us: a started program, and the
// desktop's "open", get the environment without any "MELKORA_" variable, and all the rest.
TEST_F(ShellTeste, OsProgramasIniciadosNaoRecebemAsVariaveisMelkora) {
    // env -0 ends each variable with a NUL, the same form as the recorded arguments, so
    // argumentosRegistrados can read it.
    const std::string registrarAmbiente =
        "#!/bin/sh\n"
        "env -0 > \"$REGISTRO_TESTE.tmp\"\n"
        "mv \"$REGISTRO_TESTE.tmp\" \"$REGISTRO_TESTE\"\n";
    const std::string programa = instalar(bin, "melkoraAtualizador.exe", registrarAmbiente);
    instalar(bin, "xdg-open", registrarAmbiente);
    VariavelAmbiente senha{"MELKORA_DB_PASSWORD", "segredo"};
    VariavelAmbiente usuario{"MELKORA_DB_USER", "SYSDBA"};
    // The bare prefix is the shortest name that must be held back. The three names after it come
    // close to the prefix without starting with it and must get through.
    VariavelAmbiente vazia{"MELKORA_", ""};
    VariavelAmbiente semSublinhado{"MELKORA", "fica"};
    VariavelAmbiente minusculas{"melkora_x", "fica"};
    VariavelAmbiente dentro{"OUTRO_MELKORA_X", "fica"};
    const std::vector<std::function<void()>> inicios = {
        [&] { ASSERT_TRUE(shell.iniciar(programa, {})); },
        [&] { shell.abrir(saida / "aviso.txt"); },
    };
    for (const auto& iniciar : inicios) {
        // Without this the second round would read the record left by the first program.
        arquivos::apagarArquivo(registro);
        iniciar();
        const auto ambiente = argumentosRegistrados(registro);
        // An ASSERT inside a lambda leaves only the lambda, so a failed start is also stopped
        // here, when no record appears.
        ASSERT_TRUE(ambiente);
        for (const std::string& variavel : *ambiente) {
            EXPECT_FALSE(variavel.starts_with("MELKORA_")) << variavel;
        }
        for (const std::string& variavel :
             {std::string("MELKORA=fica"), std::string("melkora_x=fica"),
              std::string("OUTRO_MELKORA_X=fica"), "PATH=" + path_}) {
            EXPECT_NE(std::find(ambiente->begin(), ambiente->end(), variavel), ambiente->end())
                << variavel;
        }
    }
    // Our own environment is as it was.
    EXPECT_STREQ(std::getenv("MELKORA_DB_PASSWORD"), "segredo");
}

// A started program that ends is reaped: its process entry goes (a zombie would keep it).
TEST_F(ShellTeste, NaoDeixaZumbis) {
    const std::string pids = registro + ".pids";
    // The scripts append with ">>", so the five processes, four started and one opened, share one
    // list. "$$" is the id of the script's own shell.
    const std::string programa =
        instalar(bin, "rapido", "#!/bin/sh\necho $$ >> \"$REGISTRO_TESTE.pids\"\n");
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(shell.iniciar(programa, {}));
    }
    instalar(bin, "xdg-open", "#!/bin/sh\necho $$ >> \"$REGISTRO_TESTE.pids\"\n");
    shell.abrir("/nada");

    std::vector<std::string> lista;
    for (auto limite = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < limite && lista.size() < 5;
         std::this_thread::sleep_for(20ms)) {
        std::istringstream fluxo(arquivos::lerArquivo(pids).value_or(""));
        // The file is read from its start at each turn, so the list is rebuilt instead of growing
        // with repeated ids.
        lista.clear();
        for (std::string pid; fluxo >> pid;) {
            lista.push_back(pid);
        }
    }
    ASSERT_EQ(lista.size(), 5u);
    for (const std::string& pid : lista) {
        // The empty loop gives each process up to 10 seconds to disappear, as both its end and its
        // reaping happen beside the test.
        for (auto limite = std::chrono::steady_clock::now() + 10s;
             std::chrono::steady_clock::now() < limite && processoExiste(pid);
             std::this_thread::sleep_for(20ms)) {
        }
        EXPECT_FALSE(processoExiste(pid)) << pid;
    }
}

}  // namespace
}  // namespace melkora::platform
