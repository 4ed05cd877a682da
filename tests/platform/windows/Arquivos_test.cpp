/*
 * Tests the file functions against a real disk, using direct wide Win32 calls as a second,
 * independent view of the result. Each test that writes files works in a PastaTemporaria of its
 * own. Paths are handed over as narrow strings, while largo and utf8 convert them for the direct
 * calls. Failures come back in two ways: questions, reads, copies, moves and deletions answer with
 * false or an empty optional, while gravarArquivo and the ArquivoNovo constructor throw
 * std::system_error.
 */
#include "platform/Arquivos.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/TextoLargo.h"
#include "support/PastaTemporaria.h"

namespace melkora::platform::arquivos {
namespace {

using teste::PastaTemporaria;
using windows::largo;

// The names as the system holds them, read with the wide calls.
std::vector<std::wstring> nomesNoDisco(const std::string& pasta) {
    // Hidden files and leftovers are listed too, which lets tests prove that nothing else is in a
    // folder. The system promises no fixed order, so the callers compare lists of one name.
    std::vector<std::wstring> nomes;
    WIN32_FIND_DATAW dados{};
    HANDLE busca = ::FindFirstFileW((largo(pasta) + L"\\*").c_str(), &dados);
    // A folder that can't be opened looks like an empty one to the caller.
    if (busca == INVALID_HANDLE_VALUE) {
        return nomes;
    }
    // FindFirstFileW already delivers the first entry, so it must be handled before the next one
    // is asked for.
    do {
        if (std::wstring_view(dados.cFileName) != L"." &&
            std::wstring_view(dados.cFileName) != L"..") {
            nomes.emplace_back(dados.cFileName);
        }
    } while (::FindNextFileW(busca, &dados));
    ::FindClose(busca);
    return nomes;
}

TEST(ArquivosWindows, NomesAcentuadosChegamAoDiscoComoSao) {
    PastaTemporaria raiz;
    const std::string pasta = juntar(raiz.caminho(), "Ação São João");
    ASSERT_TRUE(criarPasta(pasta));
    EXPECT_TRUE(pastaExiste(pasta));
    // Compared in wide characters: a name mangled on the way in and mangled back on the way out
    // would look right through the narrow functions alone.
    EXPECT_EQ(nomesNoDisco(raiz.caminho()), std::vector<std::wstring>{L"Ação São João"});

    const std::string nome = "Notícia – €.txt";
    // The dash and the euro sign take three bytes each in UTF-8 but a single UTF-16 unit, so a
    // conversion byte by byte would show up.
    const std::string arquivo = juntar(pasta, nome);
    gravarArquivo(arquivo, "conteúdo\r\nsegunda");
    EXPECT_EQ(nomesNoDisco(pasta), std::vector<std::wstring>{L"Notícia – €.txt"});
    EXPECT_TRUE(arquivoExiste(arquivo));
    EXPECT_EQ(lerArquivo(arquivo), "conteúdo\r\nsegunda");
    EXPECT_EQ(lerPrimeiraLinha(arquivo, 100), "conteúdo");
    EXPECT_EQ(listarArquivos(pasta), std::vector<std::string>{nome});
    EXPECT_TRUE(dataModificacao(arquivo).has_value());

    const std::string copia = juntar(pasta, "Cópia ção.txt");
    EXPECT_TRUE(copiarArquivo(arquivo, copia));
    EXPECT_EQ(lerArquivo(copia), "conteúdo\r\nsegunda");
    const std::string movido = juntar(pasta, "Movido ñ.txt");
    EXPECT_TRUE(moverArquivo(copia, movido));
    EXPECT_FALSE(arquivoExiste(copia));
    EXPECT_TRUE(apagarArquivo(movido));
    EXPECT_FALSE(arquivoExiste(movido));
}

TEST(ArquivosWindows, NomesIgnoramCaixaComoNoWindows) {
    PastaTemporaria raiz;
    const std::string& p = raiz.caminho();
    gravarArquivo(juntar(p, "Conectado.txt"), "DESCONECTAR");
    ASSERT_TRUE(criarPasta(juntar(p, "Dados")));
    for (const char* nome : {"Conectado.txt", "CONECTADO.TXT", "conectado.txt"}) {
        SCOPED_TRACE(nome);
        EXPECT_TRUE(arquivoExiste(localizar(p, nome)));
        EXPECT_EQ(lerPrimeiraLinha(localizar(p, nome), 100), "DESCONECTAR");
    }
    EXPECT_TRUE(pastaExiste(localizar(p, "DADOS")));
    // A name that isn't found still yields a full path, ready for creating the file. The next
    // check shows that a separator at the folder's end isn't doubled.
    EXPECT_EQ(localizar(p, "Falta.ini"), p + "\\Falta.ini");
    EXPECT_EQ(localizar(p + "\\", "Falta.ini"), p + "\\Falta.ini");
}

TEST(ArquivosWindows, SoArquivosComunsContam) {
    PastaTemporaria raiz;
    // A folder with a file-like name, to show that the extension doesn't decide what counts as a
    // file.
    const std::string pasta = raiz.criarPasta("pasta.cfe");
    // The process number keeps two runs at the same time from claiming the same pipe.
    const std::wstring tubo =
        L"\\\\.\\pipe\\melkora-teste-" + std::to_wstring(::GetCurrentProcessId());
    HANDLE servidor =
        ::CreateNamedPipeW(tubo.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    ASSERT_NE(servidor, INVALID_HANDLE_VALUE);
    // None of these is an ordinary file: a folder, reserved device names, a pipe and a missing
    // name. Reading from the console or from a silent pipe could wait forever, which is why each
    // case is timed below.
    const std::string casos[] = {
        pasta, juntar(raiz.caminho(), "NUL"), "NUL",
        "CON", windows::utf8(tubo),           juntar(raiz.caminho(), "falta.txt")};
    for (const std::string& caso : casos) {
        SCOPED_TRACE(caso);
        const auto inicio = std::chrono::steady_clock::now();
        EXPECT_FALSE(arquivoExiste(caso));
        EXPECT_FALSE(lerArquivo(caso).has_value());
        EXPECT_FALSE(lerPrimeiraLinha(caso, 100).has_value());
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(2));
    }
    ::CloseHandle(servidor);
    EXPECT_TRUE(listarArquivos(raiz.caminho()).empty());
    EXPECT_FALSE(apagarArquivo(pasta));
    EXPECT_TRUE(pastaExiste(pasta));
    EXPECT_TRUE(pastaExiste(""));  // the root of the current drive
    EXPECT_FALSE(criarPasta(pasta));
    // The parent folder is missing, and criarPasta doesn't create it on the way.
    EXPECT_FALSE(criarPasta(juntar(raiz.caminho(), "falta\\nova")));
}

TEST(ArquivosWindows, LeiturasDentroDoLimite) {
    PastaTemporaria raiz;
    const std::string arquivo = juntar(raiz.caminho(), "grande.bin");
    const std::string conteudo(100000, 'x');
    gravarArquivo(arquivo, conteudo);
    EXPECT_EQ(lerArquivo(arquivo, conteudo.size()), conteudo);
    // The limit includes its own value: 100000 bytes pass with a limit of 100000, while 99999
    // gives no result at all and not a shortened one. lerPrimeiraLinha differs and cuts the line
    // at its limit.
    EXPECT_FALSE(lerArquivo(arquivo, conteudo.size() - 1).has_value());
    EXPECT_EQ(lerPrimeiraLinha(arquivo, 10), std::string(10, 'x'));

    const std::string linhas = juntar(raiz.caminho(), "linhas.txt");
    // CR, LF and CR LF all end the line, and no stray CR may stay at the end of the text.
    for (const char* texto : {"primeira\rsegunda", "primeira\nsegunda", "primeira\r\nsegunda"}) {
        gravarArquivo(linhas, texto);
        EXPECT_EQ(lerPrimeiraLinha(linhas, 100), "primeira");
    }
    gravarArquivo(linhas, "");
    // An empty file gives an empty text, which differs from the missing value for a file that
    // can't be read.
    EXPECT_EQ(lerArquivo(linhas), "");
    EXPECT_EQ(lerPrimeiraLinha(linhas, 100), "");
}

TEST(ArquivosWindows, GravarSubstituiMantendoAtributosOuFalhaComMotivo) {
    PastaTemporaria raiz;
    const std::string arquivo = juntar(raiz.caminho(), "aviso.txt");
    gravarArquivo(arquivo, "antigo");
    // A replacement made from a new file would lose this attribute unless it is carried over.
    ASSERT_TRUE(::SetFileAttributesW(largo(arquivo).c_str(), FILE_ATTRIBUTE_HIDDEN));
    gravarArquivo(arquivo, "novo");
    EXPECT_EQ(lerArquivo(arquivo), "novo");
    EXPECT_NE(::GetFileAttributesW(largo(arquivo).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    // Nothing of the temporary file is left beside it.
    EXPECT_EQ(nomesNoDisco(raiz.caminho()), std::vector<std::wstring>{L"aviso.txt"});

    EXPECT_THROW(gravarArquivo(juntar(raiz.caminho(), "falta\\aviso.txt"), "x"), std::system_error);
}

TEST(ArquivosWindows, CopiarEMoverNaoSubstituem) {
    PastaTemporaria raiz;
    const std::string a = juntar(raiz.caminho(), "a.exe");
    const std::string b = juntar(raiz.caminho(), "b.exe");
    gravarArquivo(a, "programa a");
    gravarArquivo(b, "programa b");
    // An old date, so a copy that merely got the current time can't match by accident.
    FILETIME antigo{};
    antigo.dwHighDateTime = 0x01D00000;  // 2014
    {
        HANDLE h = ::CreateFileW(largo(a).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        ::SetFileTime(h, nullptr, nullptr, &antigo);
        ::CloseHandle(h);
    }
    EXPECT_FALSE(copiarArquivo(a, b));
    EXPECT_FALSE(moverArquivo(a, b));
    // The refused copy and move must also leave the target's content as it was.
    EXPECT_EQ(lerArquivo(b), "programa b");
    const std::string c = juntar(raiz.caminho(), "c.exe");
    EXPECT_TRUE(copiarArquivo(a, c));
    EXPECT_EQ(dataModificacao(c), dataModificacao(a));
    EXPECT_FALSE(copiarArquivo(juntar(raiz.caminho(), "falta.exe"), juntar(raiz.caminho(), "d")));
    EXPECT_TRUE(tornarExecutavel(c));
}

TEST(ArquivosWindows, ArquivoNovoEhExclusivoESomeSemManter) {
    PastaTemporaria raiz;
    std::string mantido;
    {
        ArquivoNovo um(raiz.caminho(), "oldmelkoraAtualizador.exe");
        // Same folder and same name, while the first file is still open: the two must get
        // different paths.
        ArquivoNovo outro(raiz.caminho(), "oldmelkoraAtualizador.exe");
        EXPECT_NE(um.caminho(), outro.caminho());
        EXPECT_EQ(pastaDe(um.caminho()), raiz.caminho());
        EXPECT_TRUE(nomeDe(um.caminho()).starts_with(".oldmelkoraAtualizador.exe."));
        // The start-up knows a killed download's leftover by its name.
        EXPECT_TRUE(ehNomeArquivoNovo(nomeDe(um.caminho()), "oldmelkoraAtualizador.exe"));
        // The whole base name has to match, although this shorter name is contained in the longer
        // one.
        EXPECT_FALSE(ehNomeArquivoNovo(nomeDe(um.caminho()), "melkoraAtualizador.exe"));
        EXPECT_TRUE(um.escrever("corpo "));
        EXPECT_TRUE(um.escrever("baixado"));
        // Closed before it is read and moved, so that the written text is complete and the handle
        // doesn't hinder the move.
        EXPECT_TRUE(um.fechar());
        EXPECT_EQ(lerArquivo(um.caminho()), "corpo baixado");
        const std::string destino = juntar(raiz.caminho(), "melkoraAtualizador.exe");
        ASSERT_TRUE(moverArquivo(um.caminho(), destino));
        mantido = destino;
        // Tells the destructor to leave the file alone. It is called after the move has succeeded,
        // so a failure before this point would still clean up.
        um.manter();
        // This one is neither moved nor kept, so the end of the block must remove it; the listing
        // below finds a single file.
        EXPECT_TRUE(outro.escrever("rejeitado"));
    }
    EXPECT_EQ(nomesNoDisco(raiz.caminho()), std::vector<std::wstring>{L"melkoraAtualizador.exe"});
    EXPECT_EQ(lerArquivo(mantido), "corpo baixado");
    EXPECT_THROW(ArquivoNovo(juntar(raiz.caminho(), "falta"), "x.exe"), std::system_error);
}

TEST(ArquivosWindows, CaminhosComBarraInvertida) {
    EXPECT_EQ(juntar("C:\\Dados", "b"), "C:\\Dados\\b");
    EXPECT_EQ(juntar("C:\\Dados\\", "b"), "C:\\Dados\\b");
    // A separator already at the end is kept as it is, even a forward slash, and a backslash is
    // added just where none exists.
    EXPECT_EQ(juntar("C:/Dados/", "b"), "C:/Dados/b");
    // An empty folder means the root of the current drive, which agrees with pastaExiste("") being
    // true.
    EXPECT_EQ(juntar("", "b"), "\\b");
    EXPECT_EQ(pastaDe("C:\\melkora\\Dados\\servidor.ini"), "C:\\melkora\\Dados");
    // Both kinds of separator count, and the name starts after the last one.
    EXPECT_EQ(nomeDe("\\\\srv\\melkora/Dados\\servidor.ini"), "servidor.ini");

    wchar_t atual[MAX_PATH] = {};
    ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, atual), 0u);
    // Relative paths start from the process's current folder, so the expected value is read from
    // the system and not written out.
    EXPECT_EQ(caminhoAbsoluto("Dados\\servidor.ini"),
              juntar(windows::utf8(atual), "Dados\\servidor.ini"));
    EXPECT_EQ(caminhoAbsoluto("C:\\a\\..\\b.ini"), "C:\\b.ini");
    // An empty path stays empty and doesn't become the current folder.
    EXPECT_EQ(caminhoAbsoluto(""), "");

    const std::string programa = caminhoExecutavel();
    // Tied to the name of the test program: renaming that build target means changing this text.
    EXPECT_EQ(nomeDe(programa), "tests_platform_windows.exe");
    EXPECT_TRUE(arquivoExiste(programa));
}

}  // namespace
}  // namespace melkora::platform::arquivos
