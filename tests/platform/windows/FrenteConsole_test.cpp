#include "platform/windows/FrenteConsole.h"

#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/LinhaComando.h"
#include "platform/Arquivos.h"
#include "platform/Texto.h"
#include "platform/windows/TextoLargo.h"
#include "support/PastaTemporaria.h"
#include "support/VariavelAmbiente.h"

namespace melkora::platform::windows {
namespace {

using namespace std::chrono_literals;
using teste::VariavelAmbiente;

// Splits a command line by the shell's own rules, which makes it an independent check of the
// quoting.
std::vector<std::wstring> Palavras(const std::wstring& linha) {
    int n = 0;
    wchar_t** palavras = ::CommandLineToArgvW(linha.c_str(), &n);
    // On failure the pointer is null and the range is empty, since the count is then taken as 0.
    std::vector<std::wstring> resultado(palavras, palavras + (palavras != nullptr ? n : 0));
    ::LocalFree(palavras);
    return resultado;
}

// Every argument comes back from the command line as it went in; plain ones are left as they
// are.
TEST(FrenteConsole, ArgumentsReachTheProgramAsGiven) {
    const std::wstring programa = L"C:\\Arquivos de Programas\\melkora\\melkoraAssistente.exe";
    // The hard cases are backslashes next to quotes. "fim \" needs quotes for its space, so its
    // last backslash has to be doubled, or it would escape the closing quote. In a\\"b the two
    // backslashes before the quote become four, and one more escapes the quote itself.
    const std::vector<std::wstring> argumentos = {
        L"12",          L"",          L"com espaço",     L"aspas\"dentro", L"\"",
        L"barra\\",     L"fim \\",    L"\\\\srv\\a b\\", L"a\\\\\"b",      L"tab\taqui",
        L"--verificar", L"conceição", L"a\\b c",
    };
    const std::wstring linha = linhaDeComando(programa, argumentos);
    std::vector<std::wstring> esperado = {programa};
    esperado.insert(esperado.end(), argumentos.begin(), argumentos.end());
    EXPECT_EQ(Palavras(linha), esperado) << utf8(linha);
    EXPECT_EQ(citarArgumento(L"12"), L"12");
    EXPECT_EQ(citarArgumento(L"--json"), L"--json");
    // Without a space or a quote, a final backslash is literal and the argument needs no quoting.
    EXPECT_EQ(citarArgumento(L"C:\\pasta\\"), L"C:\\pasta\\");
    // An empty argument has to be written as a pair of quotes, or it would vanish from the line
    // and shift the ones after it.
    EXPECT_EQ(citarArgumento(L""), L"\"\"");
}

// Only the answers for the command line wait; the program is the .exe beside the front.
TEST(FrenteConsole, WhatWaitsAndWhichProgram) {
    // The position matters: "--verificar" in first place waits, but after "12" it does not.
    const struct {
        std::vector<std::wstring> argumentos;
        bool espera;
    } casos[] = {
        {{}, false},
        {{L"12"}, false},
        {{L"12abc"}, false},
        {{L"12", L"--verificar"}, false},
        {{L"--verificar"}, true},
        {{L"--verificar", L"--json", L"1"}, true},
        {{L"--help"}, true},
        {{L"-h"}, true},
        {{L"/?"}, true},
        {{L"--version"}, true},
    };
    for (const auto& caso : casos) {
        const std::wstring linha = linhaDeComando(L"x", caso.argumentos);
        EXPECT_EQ(respondeNoConsole(caso.argumentos), caso.espera) << utf8(linha);
    }
    EXPECT_EQ(programaAoLado(L"C:\\Sis\\melkoraAssistente.com"), L"C:\\Sis\\melkoraAssistente.exe");
    // The dot in the folder "Sis.v2" must not be taken for the start of an extension, least of all
    // when the file name has none, as in the last case.
    EXPECT_EQ(programaAoLado(L"C:\\Sis.v2\\melkoraAssistente.COM"),
              L"C:\\Sis.v2\\melkoraAssistente.exe");
    EXPECT_EQ(programaAoLado(L"C:\\Sis.v2\\melkoraAssistente"),
              L"C:\\Sis.v2\\melkoraAssistente.exe");
}

// The result of one run: the exit code, standard output and error mixed in the order they reached
// the pipe, and the time from just before the start until the pipe had closed and the process had
// ended.
struct Execucao {
    DWORD codigo = 0;
    std::string saida;
    std::chrono::milliseconds demora{0};
};

// A program run with its output (both streams) to a pipe of the test, read to its end: the end
// comes when every process that holds the pipe is gone.
Execucao Executar(const std::string& programa, const std::vector<std::wstring>& argumentos) {
    // Both ends of the pipe are created inheritable, and the read end is then taken out of
    // inheritance, so the child receives only the write end.
    SECURITY_ATTRIBUTES herdavel{sizeof herdavel, nullptr, TRUE};
    HANDLE leitura = nullptr;
    HANDLE escrita = nullptr;
    if (!::CreatePipe(&leitura, &escrita, &herdavel, 0)) {
        throw std::runtime_error("CreatePipe");
    }
    ::SetHandleInformation(leitura, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    inicio.dwFlags = STARTF_USESTDHANDLES;
    inicio.hStdOutput = escrita;
    inicio.hStdError = escrita;
    PROCESS_INFORMATION processo{};
    const std::wstring caminho = largo(programa);
    // Not const, because CreateProcessW may write into the command line buffer it is given.
    std::wstring linha = linhaDeComando(caminho, argumentos);
    const auto comeco = std::chrono::steady_clock::now();
    // The write end is closed here right after the call, whether or not it succeeded. If this
    // process kept its copy open, the read loop below would never reach the end of the pipe.
    const BOOL iniciou = ::CreateProcessW(caminho.c_str(), linha.data(), nullptr, nullptr, TRUE,
                                          CREATE_NO_WINDOW, nullptr, nullptr, &inicio, &processo);
    ::CloseHandle(escrita);
    if (!iniciou) {
        ::CloseHandle(leitura);
        throw std::runtime_error("não iniciou: " + programa);
    }
    Execucao execucao;
    char buffer[4096];
    DWORD lidos = 0;
    // Reading comes before waiting for the process: a child that filled the pipe would block on
    // its write, and a wait placed first would never finish.
    while (::ReadFile(leitura, buffer, sizeof buffer, &lidos, nullptr) && lidos > 0) {
        execucao.saida.append(buffer, lidos);
    }
    ::CloseHandle(leitura);
    ::WaitForSingleObject(processo.hProcess, INFINITE);
    // Because the pipe is drained first, a grandchild that inherited the write end would lengthen
    // this time even after the front itself had gone.
    execucao.demora = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - comeco);
    ::GetExitCodeProcess(processo.hProcess, &execucao.codigo);
    ::CloseHandle(processo.hProcess);
    ::CloseHandle(processo.hThread);
    return execucao;
}

// Goes up two levels from the test's executable: C:\b\tests\t.exe gives C:\b, where the built
// front and program are expected.
std::string PastaCompilacao() {
    return arquivos::pastaDe(arquivos::pastaDe(arquivos::caminhoExecutavel()));
}

// The built front beside the built program: it relays the program's output and exit code.
TEST(FrenteConsole, RelaysTheProgramsOutputAndExitCode) {
    teste::PastaTemporaria pasta;
    const std::string frente = arquivos::juntar(pasta.caminho(), "melkoraAssistente.com");
    ASSERT_TRUE(arquivos::copiarArquivo(
        arquivos::juntar(PastaCompilacao(), "melkoraAssistente.com"), frente));
    ASSERT_TRUE(
        arquivos::copiarArquivo(arquivos::juntar(PastaCompilacao(), "melkoraAssistente.exe"),
                                arquivos::juntar(pasta.caminho(), "melkoraAssistente.exe")));
    const std::string log = pasta.criarPasta("log");
    // Set before the runs because CreateProcessW gets a null environment block, so the child
    // starts with a copy of this process's variables.
    VariavelAmbiente pastaLog("MELKORA_LOG_DIR", log.c_str());
    VariavelAmbiente site("MELKORA_HOST_SITE", nullptr);

    const Execucao versao = Executar(frente, {L"--version"});
    EXPECT_EQ(versao.codigo, 0u);
    EXPECT_EQ(versao.saida, app::TextoVersaoPrograma());
    const Execucao ajuda = Executar(frente, {L"--help"});
    EXPECT_EQ(ajuda.codigo, 0u);
    EXPECT_EQ(ajuda.saida, app::TextoAjuda());
    // No ERP INI beside it: the start-up would stop.
    const Execucao verificacao = Executar(frente, {L"--verificar", L"1"});
    EXPECT_EQ(verificacao.codigo, 1u) << verificacao.saida;
    EXPECT_NE(verificacao.saida.find("Veredito: FALHA (código 1)"), std::string::npos)
        << verificacao.saida;
    const Execucao json = Executar(frente, {L"--verificar", L"--json"});
    EXPECT_EQ(json.codigo, 1u) << json.saida;
    EXPECT_NE(json.saida.find("\"veredito\":\"falha\",\"codigo\":1}"), std::string::npos)
        << json.saida;
}

// A stand-in for the program records what it gets: the answers are waited for, any other start
// is handed over detached, with none of the front's handles, and the front returns at once.
TEST(FrenteConsole, WaitsOnlyForTheCommandLineAnswers) {
    teste::PastaTemporaria pasta;
    const std::string frente = arquivos::juntar(pasta.caminho(), "melkoraAssistente.com");
    ASSERT_TRUE(arquivos::copiarArquivo(
        arquivos::juntar(PastaCompilacao(), "melkoraAssistente.com"), frente));
    ASSERT_TRUE(arquivos::copiarArquivo(
        arquivos::juntar(arquivos::pastaDe(arquivos::caminhoExecutavel()), "auxiliar.exe"),
        arquivos::juntar(pasta.caminho(), "melkoraAssistente.exe")));
    const std::string registro = arquivos::juntar(pasta.caminho(), "recebido.txt");
    VariavelAmbiente saida("AUXILIAR_SAIDA", registro.c_str());
    VariavelAmbiente espera("AUXILIAR_ESPERAR", "4000");
    const std::string console = arquivos::juntar(pasta.caminho(), "console.txt");
    VariavelAmbiente variavelConsole("AUXILIAR_CONSOLE", console.c_str());

    const struct {
        std::vector<std::wstring> argumentos;
        bool espera;
    } casos[] = {
        {{L"--verificar", L"--json", L"com espaço"}, true},
        {{L"7"}, false},
        {{L"12", L"aspas\"e \\barras\\"}, false},
    };
    for (const auto& caso : casos) {
        const std::wstring linha = linhaDeComando(L"x", caso.argumentos);
        SCOPED_TRACE(utf8(linha));
        // Records of the previous case have to go first, or the wait below would be satisfied at
        // once by an old file.
        arquivos::apagarArquivo(registro);
        arquivos::apagarArquivo(console);
        const Execucao execucao = Executar(frente, caso.argumentos);
        EXPECT_EQ(execucao.codigo, 0u);
        if (caso.espera) {
            EXPECT_GE(execucao.demora, 3900ms);
        } else {
            EXPECT_LT(execucao.demora, 3000ms);
        }
        const auto fim = std::chrono::steady_clock::now() + 10s;
        while (!arquivos::arquivoExiste(registro) && std::chrono::steady_clock::now() < fim) {
            std::this_thread::sleep_for(20ms);
        }
        const auto recebido = arquivos::lerArquivo(registro);
        ASSERT_TRUE(recebido);
        // Only the first line holds the command line; without a line break, find gives npos and
        // the whole text is kept.
        const std::string primeira = recebido->substr(0, recebido->find('\n'));
        std::vector<std::wstring> palavras = Palavras(largo(primeira));
        ASSERT_FALSE(palavras.empty());
        EXPECT_TRUE(texto::terminaComSemCaixa(utf8(palavras[0]), "\\melkoraAssistente.exe"))
            << primeira;
        // The first word is the program's path, already checked by its ending, and is dropped so
        // that the rest can be compared with the arguments as given.
        palavras.erase(palavras.begin());
        EXPECT_EQ(palavras, caso.argumentos) << primeira;
        // The answers share the front's console; a start handed over gets none.
        EXPECT_EQ(arquivos::lerArquivo(console).value_or("(nenhum)"),
                  std::string(caso.espera ? "sim" : "não"));
    }
    // The last stand-in goes before its folder does.
    std::this_thread::sleep_for(4s);
}

}  // namespace
}  // namespace melkora::platform::windows
