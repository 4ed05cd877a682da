/*
 * Exercises the file functions on a real Linux file system, with tests that create files working
 * in temporary folders. Beyond the returned value they check what stays behind, listing the folder
 * with entradas and reading permissions with modo, so a leftover temporary file fails a test.
 * Expected failures come back as false or an empty optional, except from gravarArquivo and the
 * ArquivoNovo constructor, which throw with path and reason. Interrupted writes are provoked in a
 * forked child under a file size limit; its exit code carries the verdict and the parent then
 * inspects the folder.
 */
#include "platform/Arquivos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "support/ArquivosIncomuns.h"
#include "support/PastaTemporaria.h"
#include "support/VariavelAmbiente.h"

namespace melkora::platform::arquivos {
namespace {

namespace fs = std::filesystem;
using teste::PastaTemporaria;

// Sorted because directory iteration has no defined order. Hidden files, subfolders and broken
// links are listed too, so nothing left behind escapes a comparison; a missing folder throws.
std::vector<std::string> entradas(const std::string& pasta) {
    std::vector<std::string> nomes;
    for (const auto& e : fs::directory_iterator(pasta)) {
        nomes.push_back(e.path().filename().string());
    }
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

// Keeps the permission bits with setuid, setgid and sticky, and drops the file type. It follows
// links. When stat fails, the zeroed struct gives 0 and the expectation records the path.
mode_t modo(const std::string& caminho) {
    struct stat st {};
    EXPECT_EQ(::stat(caminho.c_str(), &st), 0) << caminho;
    return st.st_mode & 07777;
}

// The cut falls at the last separator, which goes with neither part. Backslashes separate in
// Windows paths, and "Dados\" yields folder "Dados" with an empty name. Both "/x" and a bare name
// give an empty folder, so the two can't be told apart by pastaDe alone.
TEST(Arquivos, PastaDeENomeDe) {
    struct Caso {
        std::string caminho;
        std::string pasta;
        std::string nome;
    };
    const Caso casos[] = {
        {"/opt/melkora/melkoraAssistente", "/opt/melkora", "melkoraAssistente"},
        {"C:\\melkora\\Dados\\servidor.ini", "C:\\melkora\\Dados", "servidor.ini"},
        {"\\\\srv\\melkora/Dados\\servidor.ini", "\\\\srv\\melkora/Dados", "servidor.ini"},
        {"/srv/a\\b/c.ini", "/srv/a\\b", "c.ini"},
        {"Dados\\", "Dados", ""},
        {"/x", "", "x"},
        {"nome.ini", "", "nome.ini"},
        {"", "", ""},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(pastaDe(caso.caminho), caso.pasta) << caso.caminho;
        EXPECT_EQ(nomeDe(caso.caminho), caso.nome) << caso.caminho;
    }
    // One separator stands between the parts whether or not the folder already ends in one.
    // Joining an empty folder gives a path in the root, so pastaDe and juntar restore "/b" but
    // turn a bare "b" into "/b".
    EXPECT_EQ(juntar("/a", "b"), "/a/b");
    EXPECT_EQ(juntar("/a/", "b"), "/a/b");
    EXPECT_EQ(juntar("C:\\Dados\\", "b"), "C:\\Dados\\b");
    EXPECT_EQ(juntar("", "b"), "/b");  // the folder of "/b"
}

// Links count as what they point to, so a broken one is neither file nor folder. A path that goes
// through a file, as in "a.txt/x", is merely absent, and a device such as /dev/null exists without
// being a file here.
TEST(Arquivos, ExistenciaDeArquivosEPastas) {
    PastaTemporaria pasta;
    const std::string arquivo = pasta.escrever("a.txt", "x");
    const std::string sub = pasta.criarPasta("sub");
    fs::create_symlink(arquivo, pasta / "link");
    fs::create_symlink(pasta / "sumiu", pasta / "quebrado");
    fs::create_symlink(sub, pasta / "linkpasta");
    struct Caso {
        std::string caminho;
        bool arquivo;
        bool pasta;
    };
    const Caso casos[] = {
        {arquivo, true, false},
        {sub, false, true},
        {pasta / "link", true, false},
        {pasta / "quebrado", false, false},
        {pasta / "linkpasta", false, true},
        {pasta / "nada", false, false},
        {arquivo + "/x", false, false},
        {"/dev/null", false, false},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(arquivoExiste(caso.caminho), caso.arquivo) << caso.caminho;
        EXPECT_EQ(pastaExiste(caso.caminho), caso.pasta) << caso.caminho;
    }
    EXPECT_TRUE(pastaExiste(""));  // the root, as pastaDe gives it

    EXPECT_TRUE(criarPasta(pasta / "nova"));
    EXPECT_TRUE(pastaExiste(pasta / "nova"));
    // False covers both a folder that is already there and a missing parent: only the last level
    // is ever created.
    EXPECT_FALSE(criarPasta(pasta / "nova"));
    EXPECT_FALSE(criarPasta(pasta / "falta/nova"));

    EXPECT_TRUE(apagarArquivo(arquivo));
    EXPECT_FALSE(arquivoExiste(arquivo));
    EXPECT_FALSE(apagarArquivo(arquivo));
    // A folder is refused and left in place, even though it is empty.
    EXPECT_FALSE(apagarArquivo(sub));
    EXPECT_TRUE(pastaExiste(sub));
}

// The order of choice is the exact name, then the first match in byte order when ASCII case is
// ignored, then the name as given. Capitals sort before small letters, so "conectado.TXT" finds
// "CONECTADO.txt" ahead of "Conectado.TXT" and "conectado.txt". The accented capital and small
// letter differ in their UTF-8 bytes and never match each other.
TEST(Arquivos, LocalizarIgnoraCaixaComoNoWindows) {
    PastaTemporaria pasta;
    pasta.escrever("melkoraempresa4.exe", "");
    pasta.escrever("MELKORAEMPRESA4.EXE", "");
    pasta.escrever("conectado.txt", "");
    pasta.escrever("Conectado.TXT", "");
    pasta.escrever("CONECTADO.txt", "");
    pasta.criarPasta("DADOS");
    pasta.escrever("Caixa de Saída", "");
    const std::string& p = pasta.caminho();
    struct Caso {
        std::string nome;
        std::string esperado;
    };
    const Caso casos[] = {
        {"melkoraempresa4.exe", "melkoraempresa4.exe"},  // exact wins
        {"MELKORAEMPRESA4.EXE", "MELKORAEMPRESA4.EXE"},
        {"MelkoraEmpresa4.exe", "MELKORAEMPRESA4.EXE"},  // first in sorted order
        {"Conectado.txt", "CONECTADO.txt"},
        {"conectado.TXT", "CONECTADO.txt"},
        {"Dados", "DADOS"},  // folders too
        {"caixa de saída", "Caixa de Saída"},
        {"CAIXA DE SAÍDA", "CAIXA DE SAÍDA"},          // only ASCII letters fold
        {"melkoraempresa.ini", "melkoraempresa.ini"},  // none: the given name
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(localizar(p, caso.nome), p + "/" + caso.esperado) << caso.nome;
        // A slash at the end of the folder must not be doubled in the result.
        EXPECT_EQ(localizar(p + "/", caso.nome), p + "/" + caso.esperado) << caso.nome;
    }
    // A folder that can't be listed is no error: the plain join comes back, and the caller finds
    // the file missing when it opens it.
    EXPECT_EQ(localizar(pasta / "falta", "X.ini"), pasta / "falta/X.ini");
}

// Only regular files are listed, links to them included, hidden ones too. Byte order puts '.'
// before 'A' and 'A' before 'b'.
TEST(Arquivos, ListarArquivos) {
    PastaTemporaria pasta;
    pasta.escrever("b.cfe", "");
    pasta.escrever("A.CFE", "");
    pasta.escrever(".oculto.cfe", "");
    pasta.criarPasta("pasta.cfe");
    fs::create_symlink(pasta / "b.cfe", pasta / "link.cfe");
    fs::create_symlink(pasta / "sumiu", pasta / "quebrado.cfe");
    EXPECT_EQ(listarArquivos(pasta.caminho()),
              (std::vector<std::string>{".oculto.cfe", "A.CFE", "b.cfe", "link.cfe"}));
    // A missing folder and a path that is a file both give an empty list, so a caller can't tell
    // them from a folder without files.
    EXPECT_TRUE(listarArquivos(pasta / "falta").empty());
    EXPECT_TRUE(listarArquivos(pasta / "b.cfe").empty());
}

TEST(Arquivos, LerArquivo) {
    PastaTemporaria pasta;
    // The length is given because the literal holds a zero byte, at which the usual constructor
    // would stop.
    const std::string binario("a\0b\r\n\xFF", 6);
    EXPECT_EQ(lerArquivo(pasta.escrever("x", binario)), binario);
    EXPECT_EQ(lerArquivo(pasta.escrever("vazio", "")), "");
    const std::string grande(3 << 20, 'g');
    EXPECT_EQ(lerArquivo(pasta.escrever("grande", grande)), grande);
    EXPECT_EQ(lerArquivo(pasta / "falta"), std::nullopt);
    EXPECT_EQ(lerArquivo(pasta.caminho()), std::nullopt);
    // This file opens, but reading at offset 0 fails, so an error during the read must also give
    // no value, not an empty text.
    EXPECT_EQ(lerArquivo("/proc/self/mem"), std::nullopt);
    // Files that report no size still read to the end.
    EXPECT_NE(lerArquivo("/proc/self/status").value_or("").find("Name:"), std::string::npos);
}

// A reader never waits for a writer, and never reads a device or a socket: whatever stands under
// the name but a regular file counts as missing.
TEST(Arquivos, SoArquivosComunsSaoLidos) {
    PastaTemporaria pasta;
    const std::string destino = pasta / "copia";
    struct Leitor {
        const char* nome;
        std::function<bool(const std::string&)> leu;
    };
    // Wraps functions with different results as one yes or no, so every reader faces every kind of
    // special file. The copy's target is shared and must never come into being.
    const Leitor leitores[] = {
        {"lerArquivo", [](const std::string& c) { return lerArquivo(c).has_value(); }},
        {"lerArquivo, 1 KiB", [](const std::string& c) { return lerArquivo(c, 1024).has_value(); }},
        {"lerPrimeiraLinha",
         [](const std::string& c) { return lerPrimeiraLinha(c, 64).has_value(); }},
        {"copiarArquivo", [&](const std::string& c) { return copiarArquivo(c, destino); }},
    };
    int n = 0;
    for (const auto& especial : teste::ArquivosIncomuns()) {
        // A new name for each kind, so that the previous special file is not in the way.
        const std::string caminho = pasta / ("especial" + std::to_string(++n));
        especial.criar(caminho);
        EXPECT_FALSE(arquivoExiste(caminho)) << especial.nome;
        for (const Leitor& leitor : leitores) {
            SCOPED_TRACE(especial.nome + ", " + leitor.nome);
            // Starts as true so that a reader which never delivers its answer fails the check
            // below.
            bool leu = true;
            EXPECT_FALSE(teste::Bloqueou(caminho, [&] { leu = leitor.leu(caminho); }));
            EXPECT_FALSE(leu);
            EXPECT_FALSE(fs::exists(destino));
        }
    }
}

TEST(Arquivos, LerArquivoAteOLimite) {
    PastaTemporaria pasta;
    const std::uintmax_t kMiB = 1 << 20;
    struct Caso {
        const char* nome;
        std::uintmax_t tamanho;
        std::size_t limite;
        bool lido;
    };
    const Caso casos[] = {
        {"empty, no room", 0, 0, true},
        {"one byte, no room", 1, 0, false},
        {"at the limit", kMiB, kMiB, true},
        {"one byte past", kMiB + 1, kMiB, false},
        {"at the default limit", kLimiteLeituraPadrao, kLimiteLeituraPadrao, true},
        {"300 MB, default limit", 300 * kMiB, kLimiteLeituraPadrao, false},
        {"300 MB, INI-sized limit", 300 * kMiB, kMiB, false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // The file is sparse, so the 300 MB cases take hardly any disk space or time to set up.
        const std::string arquivo =
            teste::EscreverEsparso(pasta / "arquivo", caso.tamanho ? "[S]" : "", caso.tamanho);
        // The counter runs for the whole thread, so only the difference around the call belongs to
        // this read.
        const auto antes = teste::BytesLidosPelaThread();
        const auto conteudo = lerArquivo(arquivo, caso.limite);
        const auto lidos = teste::BytesLidosPelaThread() - antes;
        // The limit is inclusive: 1048576 bytes pass under a limit of 1048576 and 1048577 do not.
        // Too large gives no value at all, never a shortened text.
        ASSERT_EQ(conteudo.has_value(), caso.lido);
        if (conteudo) {
            EXPECT_EQ(conteudo->size(), caso.tamanho);
            EXPECT_EQ(conteudo->substr(0, 3), caso.tamanho ? "[S]" : "");
        } else {
            EXPECT_LT(lidos, 64u << 10);  // a file too large by its size is not read at all
        }
    }
    // A file that reports no size is read one byte past the limit at most.
    EXPECT_EQ(lerArquivo("/proc/self/status", 16), std::nullopt);
    EXPECT_NE(lerArquivo("/proc/self/status", 1 << 20).value_or("").find("Name:"),
              std::string::npos);
}

// The line ends at the first CR or LF, whichever comes first, and neither is returned. The limit
// counts the line's own bytes: "abc" fits in 3, while "abcd" is cut to "abc" without any sign of
// it. Other bytes, zeros and a byte order mark included, are kept.
TEST(Arquivos, LerPrimeiraLinha) {
    PastaTemporaria pasta;
    struct Caso {
        const char* nome;
        std::string conteudo;
        std::size_t limite;
        std::string linha;
    };
    const std::string longa(100, 'x');
    const Caso casos[] = {
        {"CR LF", "DESCONECTAR\r\nmais", 64, "DESCONECTAR"},
        {"LF", "a\nb", 64, "a"},
        {"CR", "a\rb", 64, "a"},
        {"no line end", "sem fim", 64, "sem fim"},
        {"empty", "", 64, ""},
        {"empty first line", "\r\nDESCONECTAR", 64, ""},
        {"bytes kept", std::string("\xEF\xBB\xBF\0\xFF z\n", 8), 64,
         std::string("\xEF\xBB\xBF\0\xFF z", 7)},
        {"longer than the limit", longa + "\r\n", 64, longa.substr(0, 64)},
        {"at the limit", "abc\n", 3, "abc"},
        {"one past the limit", "abcd\n", 3, "abc"},
        {"no room", "abc\n", 0, ""},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(lerPrimeiraLinha(pasta.escrever("linha", caso.conteudo), caso.limite), caso.linha)
            << caso.nome;
    }
    // No value means that the file could not be read; an empty file or an empty first line gives
    // an empty text instead.
    EXPECT_EQ(lerPrimeiraLinha(pasta / "falta", 64), std::nullopt);
    EXPECT_EQ(lerPrimeiraLinha("/proc/self/mem", 64), std::nullopt);

    // A huge file is read only as far as its first line, or the limit.
    const std::uintmax_t gib = std::uintmax_t{1} << 30;
    // The second file has no line end in reach. Its 11 letters are followed by the hole's zero
    // bytes, which don't end a line, so 64 - 11 = 53 of them fill the result up to the limit.
    for (const auto& [inicio, linha] :
         {std::pair<std::string, std::string>{"DESCONECTAR\r\n", "DESCONECTAR"},
          {"DESCONECTAR", "DESCONECTAR" + std::string(53, '\0')}}) {
        const std::string arquivo = teste::EscreverEsparso(pasta / "enorme", inicio, gib);
        const auto antes = teste::BytesLidosPelaThread();
        EXPECT_EQ(lerPrimeiraLinha(arquivo, 64), linha);
        // Allows less than 4096 bytes out of 1 GiB, so a reader that fills a large buffer before
        // looking for the line end fails here.
        EXPECT_LT(teste::BytesLidosPelaThread() - antes, 4096u);
    }
}

TEST(Arquivos, GravarCriaESubstitui) {
    PastaTemporaria pasta;
    const std::string alvo = pasta / "melkoraAssistenteMSG.txt";
    gravarArquivo(alvo, "um\r\n");
    EXPECT_EQ(lerArquivo(alvo), "um\r\n");
    ::chmod(alvo.c_str(), 0751);
    // Replaces the file after its mode became 0751. A file created anew normally gets no execute
    // bits, so finding them afterwards shows that the mode was carried over.
    gravarArquivo(alvo, std::string("dois\0", 5));
    EXPECT_EQ(lerArquivo(alvo), std::string("dois\0", 5));
    EXPECT_EQ(modo(alvo), 0751u);  // a replaced file keeps its permissions
    gravarArquivo(alvo, "");
    EXPECT_EQ(lerArquivo(alvo), "");
    // After three writes only the target remains; any temporary file used on the way would show up
    // here.
    EXPECT_EQ(entradas(pasta.caminho()), std::vector<std::string>{"melkoraAssistenteMSG.txt"});

    // A name without folder is written in the working folder.
    const auto anterior = fs::current_path();
    // The working folder belongs to the whole process, so it is put back right after the write,
    // before anything else depends on it.
    fs::current_path(pasta.caminho());
    gravarArquivo("relativo.txt", "r");
    fs::current_path(anterior);
    EXPECT_EQ(lerArquivo(pasta / "relativo.txt"), "r");
}

// Each failure must throw with both the path asked for and the system's reason in the text, since
// a caller has nothing else to report. The catch also takes std::system_error, which derives from
// std::runtime_error.
TEST(Arquivos, GravarFalhaComMotivo) {
    PastaTemporaria pasta;
    const std::string arquivo = pasta.escrever("arquivo", "x");
    pasta.criarPasta("umapasta");
    struct Caso {
        std::string caminho;
        std::string motivo;
    };
    // Root ignores permissions, so the failures come from the path itself.
    const Caso casos[] = {
        {pasta / "falta/x.txt", "No such file or directory"},
        {arquivo + "/x.txt", "Not a directory"},
        {pasta / "umapasta", "Is a directory"},
        {"/proc/self/x.txt", ""},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.caminho);
        try {
            gravarArquivo(caso.caminho, "conteudo");
            // Reached only when the write returned normally. It records the failure and lets the
            // remaining cases run.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            const std::string texto = e.what();
            EXPECT_NE(texto.find(caso.caminho), std::string::npos) << texto;
            EXPECT_NE(texto.find(caso.motivo), std::string::npos) << texto;
        }
    }
    // The failed writes must leave their surroundings alone: the file used as a folder keeps its
    // content, and nothing is left beside or inside the folder used as a target.
    EXPECT_EQ(lerArquivo(arquivo), "x");
    EXPECT_EQ(entradas(pasta.caminho()), (std::vector<std::string>{"arquivo", "umapasta"}));
    EXPECT_TRUE(fs::is_empty(pasta / "umapasta"));
}

// A write that fails midway (here: the file size limit) leaves the old file as it was and no
// temporary file behind. Runs in a child process, since the limit is per process.
TEST(Arquivos, GravarInterrompidoNaoDeixaArquivoPelaMetade) {
    PastaTemporaria pasta;
    const std::string alvo = pasta.escrever("aviso.txt", "antigo");
    const pid_t filho = ::fork();
    ASSERT_GE(filho, 0);
    // The child leaves through _exit, which runs no destructors, so its copies of pasta and of the
    // test runner's state do no clean-up that belongs to the parent.
    if (filho == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both 4096 bytes. With SIGXFSZ ignored, a write past them fails
        // with "File too large" instead of killing the child, so the 1 MiB write breaks off
        // partway.
        const rlimit limite{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limite);
        // Holds 1 until the exception arrives, so a write that wrongly succeeds is reported
        // without further code.
        int codigo = 1;
        try {
            gravarArquivo(alvo, std::string(1 << 20, 'n'));
        } catch (const std::runtime_error& e) {
            codigo = std::string(e.what()).find("File too large") != std::string::npos ? 0 : 2;
        }
        ::_exit(codigo);
    }
    int estado = 0;
    ASSERT_EQ(::waitpid(filho, &estado, 0), filho);
    // A child killed by a signal has no exit code to read, so this comes before WEXITSTATUS.
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 0) << "1: no exception, 2: reason not given";
    // The old content survives only if the new one was written elsewhere and put in place after it
    // was complete.
    EXPECT_EQ(lerArquivo(alvo), "antigo");
    EXPECT_EQ(entradas(pasta.caminho()), std::vector<std::string>{"aviso.txt"});
}

TEST(Arquivos, CopiarMantemModoEData) {
    PastaTemporaria pasta;
    const std::string origem = pasta.escrever("melkoraAtualizador.exe", std::string("MZ\0\x90", 4));
    ::chmod(origem.c_str(), 0750);
    // The first entry is the access time, the second the modification time. The date lies in the
    // past and has a fraction of a second, so a copy stamped with the current time, or cut to
    // whole seconds, would not match.
    const timespec tempos[2] = {{1600000000, 0}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, origem.c_str(), tempos, 0), 0);

    const std::string destino = pasta / "copia.exe";
    ASSERT_TRUE(copiarArquivo(origem, destino));
    EXPECT_EQ(lerArquivo(destino), std::string("MZ\0\x90", 4));
    EXPECT_EQ(modo(destino), 0750u);
    // Both times are read through the same function, so the comparison doesn't depend on how
    // finely it reports them.
    EXPECT_EQ(dataModificacao(destino), dataModificacao(origem));

    // An existing destination is left as it is.
    const std::string presente = pasta.escrever("presente.exe", "velho");
    EXPECT_FALSE(copiarArquivo(origem, presente));
    EXPECT_EQ(lerArquivo(presente), "velho");

    // A missing source, a folder as source and a missing target folder all give false, not an
    // exception, and the first two must not leave an empty target behind.
    EXPECT_FALSE(copiarArquivo(pasta / "falta.exe", pasta / "nova.exe"));
    EXPECT_FALSE(copiarArquivo(pasta.caminho(), pasta / "nova.exe"));
    EXPECT_FALSE(copiarArquivo(origem, pasta / "falta/nova.exe"));
    EXPECT_FALSE(arquivoExiste(pasta / "nova.exe"));
}

TEST(Arquivos, CopiaInterrompidaNaoDeixaNada) {
    PastaTemporaria pasta;
    const std::string origem = pasta.escrever("grande.exe", std::string(1 << 20, 'e'));
    const std::string destino = pasta / "copia.exe";
    const pid_t filho = ::fork();
    ASSERT_GE(filho, 0);
    // The exit code is turned round: 1 means that the copy claimed success in spite of the limit.
    // The source was written before the fork, so the limit touches only the copy.
    if (filho == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limite{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limite);
        ::_exit(copiarArquivo(origem, destino) ? 1 : 0);
    }
    int estado = 0;
    ASSERT_EQ(::waitpid(filho, &estado, 0), filho);
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 0);
    // The part that did fit within 4096 bytes must have been removed, or a later copy would find
    // the name taken and refuse.
    EXPECT_FALSE(arquivoExiste(destino));
}

// A plain rename on Linux replaces an existing target without a word, so the refusal has to be
// made on purpose. After one, both files must still hold their own content.
TEST(Arquivos, MoverNaoSobrescreve) {
    PastaTemporaria pasta;
    const std::string velho = pasta.escrever("oldmelkoraAtualizador.exe", "novo");
    const std::string alvo = pasta / "melkoraAtualizador.exe";
    ASSERT_TRUE(moverArquivo(velho, alvo));
    EXPECT_EQ(lerArquivo(alvo), "novo");
    EXPECT_FALSE(arquivoExiste(velho));

    const std::string outro = pasta.escrever("outro.exe", "outro");
    EXPECT_FALSE(moverArquivo(outro, alvo));
    EXPECT_EQ(lerArquivo(alvo), "novo");
    EXPECT_EQ(lerArquivo(outro), "outro");
    EXPECT_FALSE(moverArquivo(pasta / "falta", pasta / "y"));
}

// Execution is granted to those who can already read: 0644 becomes 0755, while 0600 becomes 0700
// and stays closed to group and others.
TEST(Arquivos, TornarExecutavel) {
    PastaTemporaria pasta;
    const std::string a = pasta.escrever("a.desktop", "");
    const std::string b = pasta.escrever("b.desktop", "");
    ::chmod(a.c_str(), 0644);
    ::chmod(b.c_str(), 0600);
    EXPECT_TRUE(tornarExecutavel(a));
    EXPECT_TRUE(tornarExecutavel(b));
    EXPECT_EQ(modo(a), 0755u);
    EXPECT_EQ(modo(b), 0700u);
    EXPECT_FALSE(tornarExecutavel(pasta / "falta"));
}

TEST(Arquivos, DataModificacao) {
    PastaTemporaria pasta;
    const std::string a = pasta.escrever("a", "");
    // UTIME_OMIT leaves the access time alone. The 500000000 ns are the 500 ms expected below, so
    // a result cut to whole seconds fails.
    const timespec tempos[2] = {{0, UTIME_OMIT}, {1700000000, 500000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), tempos, 0), 0);
    using namespace std::chrono;
    EXPECT_EQ(dataModificacao(a),
              system_clock::time_point(seconds(1700000000) + milliseconds(500)));
    EXPECT_EQ(dataModificacao(pasta / "falta"), std::nullopt);
}

TEST(Arquivos, CaminhoExecutavel) {
    const std::string caminho = caminhoExecutavel();
    EXPECT_EQ(caminho, fs::read_symlink("/proc/self/exe").string());
    // Ties the test to the name of its own program: renaming that build target means changing this
    // text too.
    EXPECT_EQ(nomeDe(caminho), "tests_platform_linux");
    EXPECT_TRUE(arquivoExiste(caminho));
}

// A new file under a name of its own, whatever the folder already holds under the name asked
// for (files, links to elsewhere, broken links); it goes with the object unless kept.
TEST(Arquivos, ArquivoNovoNuncaEscreveEmNomeExistente) {
    // The second folder holds what the links point to, so a write that followed a link would show
    // there.
    PastaTemporaria pasta;
    PastaTemporaria fora;
    const std::string alvo = fora.escrever("alvo", "intocado");
    fs::create_symlink(alvo, pasta / "baixado.exe");
    // Opening this name for creation in the ordinary way would follow the broken link and create
    // "sumiu" in the other folder, which is checked near the end.
    fs::create_symlink(fora / "sumiu", pasta / ".baixado.exe");
    const auto antes = entradas(pasta.caminho());
    // Fixes the mask so that the expected mode doesn't depend on who runs the tests: 0666 without
    // 022 is 0644. It is process-wide and is restored after the block.
    const mode_t mascara = ::umask(022);

    std::string descartado;
    std::string mantido;
    {
        // Both objects ask for the same name while alive and must get different files. The second
        // folder ends in a slash, which must not show in the resulting path.
        ArquivoNovo a(pasta.caminho(), "baixado.exe");
        ArquivoNovo b(pasta / "", "baixado.exe");
        descartado = a.caminho();
        mantido = b.caminho();
        EXPECT_NE(descartado, mantido);
        for (const std::string& caminho : {descartado, mantido}) {
            EXPECT_EQ(pastaDe(caminho), pasta.caminho());
            EXPECT_NE(nomeDe(caminho).find("baixado.exe"), std::string::npos) << caminho;
            // The start-up knows a killed download's leftover by its name.
            EXPECT_TRUE(ehNomeArquivoNovo(nomeDe(caminho), "baixado.exe")) << caminho;
            // "aixado.exe" is the tail of the real name, so a test that looked only at how the
            // name ends would accept it wrongly.
            EXPECT_FALSE(ehNomeArquivoNovo(nomeDe(caminho), "aixado.exe")) << caminho;
            // Looks at the name itself without following links, so a link to a regular file would
            // not pass.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(caminho))) << caminho;
            EXPECT_EQ(modo(caminho), 0644u);  // as the umask says
        }
        // Writes append: "abc", then a zero byte and "d", then nothing, make 5 bytes. An empty
        // write succeeds as well.
        EXPECT_TRUE(a.escrever("abc"));
        EXPECT_TRUE(a.escrever(std::string("\0d", 2)));
        EXPECT_TRUE(a.escrever(""));
        EXPECT_TRUE(a.fechar());
        EXPECT_EQ(lerArquivo(descartado), std::string("abc\0d", 5));
        // Once closed, the object refuses further writes and a second close, and the file on disk
        // keeps what it had.
        EXPECT_FALSE(a.escrever("depois de fechado"));
        EXPECT_FALSE(a.fechar());

        EXPECT_TRUE(b.escrever("fica"));
        EXPECT_TRUE(b.fechar());
        // Only this object is told to keep its file; the other was closed just as properly, yet
        // its file goes at the end of the block, so closing alone does not keep it.
        b.manter();
    }
    ::umask(mascara);
    EXPECT_FALSE(fs::exists(fs::symlink_status(descartado)));
    EXPECT_EQ(lerArquivo(mantido), "fica");
    EXPECT_EQ(lerArquivo(alvo), "intocado");
    EXPECT_FALSE(fs::exists(fora / "sumiu"));
    // The folder must end up as it began plus the one kept file, which also shows that both links
    // are still there.
    auto depois = antes;
    depois.push_back(nomeDe(mantido));
    std::sort(depois.begin(), depois.end());
    EXPECT_EQ(entradas(pasta.caminho()), depois);
}

// The file belongs to whichever object it was moved to: only that one deletes it.
TEST(Arquivos, ArquivoNovoMovidoApagaUmaVez) {
    PastaTemporaria pasta;
    std::string caminho;
    {
        // Declared outside the inner block so that it outlives the object it is filled from.
        std::optional<ArquivoNovo> destino;
        {
            ArquivoNovo origem(pasta.caminho(), "versao.tmp");
            caminho = origem.caminho();
            EXPECT_TRUE(origem.escrever("x"));
            // The source is destroyed right after this, at the end of the inner block. If it still
            // owned the file, it would delete it there, and the close and the read below would
            // fail.
            destino.emplace(std::move(origem));
        }
        EXPECT_EQ(destino->caminho(), caminho);
        EXPECT_TRUE(destino->fechar());
        EXPECT_EQ(lerArquivo(caminho), "x");
    }
    EXPECT_TRUE(entradas(pasta.caminho()).empty());
}

TEST(Arquivos, ArquivoNovoFalhaComMotivo) {
    PastaTemporaria pasta;
    const std::string arquivo = pasta.escrever("arquivo", "x");
    struct Caso {
        std::string pasta;
        std::string motivo;
    };
    const Caso casos[] = {
        {pasta / "falta", "No such file or directory"},
        {arquivo, "Not a directory"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.pasta);
        try {
            // The constructor itself creates the file, so a bad folder shows here and not at the
            // first write. The message must give the folder with the name asked for, not the
            // made-up name tried on disk.
            ArquivoNovo novo(caso.pasta, "versao.tmp");
            ADD_FAILURE() << "no exception";
        } catch (const std::system_error& e) {
            const std::string texto = e.what();
            EXPECT_NE(texto.find(caso.pasta + "/versao.tmp"), std::string::npos) << texto;
            EXPECT_NE(texto.find(caso.motivo), std::string::npos) << texto;
        }
    }
    EXPECT_EQ(entradas(pasta.caminho()), std::vector<std::string>{"arquivo"});
}

// A write that fails midway (the file size limit) fails every later write and the close, and
// the file goes with the object. Runs in a child process, since the limit is per process.
TEST(Arquivos, ArquivoNovoComEscritaFalhaNaoDeixaNada) {
    PastaTemporaria pasta;
    const pid_t filho = ::fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limite{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limite);
        // 0 stands for the expected course. The later calls are tried only after the big write has
        // failed, and the close only after the small write has too.
        int codigo = 0;
        {
            // The inner block matters: _exit runs no destructors, so the object must go out of
            // scope before it for its file to be removed.
            ArquivoNovo novo(pasta.caminho(), "grande.exe");
            if (novo.escrever(std::string(1 << 20, 'g'))) {
                codigo = 1;
            } else if (novo.escrever("x") || novo.fechar()) {
                codigo = 2;
            }
        }
        ::_exit(codigo);
    }
    int estado = 0;
    ASSERT_EQ(::waitpid(filho, &estado, 0), filho);
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 0) << "1: the big write passed, 2: a later call passed";
    // Checked in the parent after the child has ended, so it sees what the child's object really
    // left on disk.
    EXPECT_TRUE(entradas(pasta.caminho()).empty());
}

}  // namespace
}  // namespace melkora::platform::arquivos
