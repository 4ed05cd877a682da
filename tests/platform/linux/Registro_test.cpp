/*
 * Exercises the log by writing to real files in a temporary folder and reading them back. An
 * Arquivo opens the log for as long as it lives, and the free functions info, detalhe and erro
 * find it by themselves, so each test scopes the object to decide when the log is open. Linhas
 * then turns the file into complete lines, which the tests check for format, rotation into ".1",
 * cutting of huge values, sharing between two processes and places that cannot be opened.
 */
#include "platform/Registro.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/PastaTemporaria.h"
#include "support/VariavelAmbiente.h"

namespace melkora::platform::registro {
namespace {

namespace fs = std::filesystem;

// Splits on '\n' and keeps only ended lines: "a\nb" gives just "a". A record written without its
// newline would therefore be missing from the counts below.
std::vector<std::string> Linhas(const std::string& caminho) {
    std::vector<std::string> linhas;
    std::string texto = teste::LerTudo(caminho);
    for (std::size_t inicio = 0, fim; (fim = texto.find('\n', inicio)) != std::string::npos;
         inicio = fim + 1) {
        linhas.push_back(texto.substr(inicio, fim - inicio));
    }
    return linhas;
}

TEST(Registro, LinesCarryLocalTimeWithOffsetPidAndLevelFilteredByTheSetting) {
    teste::PastaTemporaria pasta;
    const std::string subpasta = pasta / "estado/melkora";  // created with its parents
    {
        Arquivo log(subpasta, Nivel::Info);
        ASSERT_TRUE(log.aberto());
        EXPECT_EQ(log.caminho(), subpasta + "/melkoraAssistente.log");
        // The carriage return and the line feed become one space each, hence the two spaces
        // expected in "primeira  linha". One call stays one line of the file.
        info("primeira\r\nlinha");
        detalhe("fora do nível");
        erro("uma falha");
    }
    // The Arquivo is already destroyed here. The count of two lines below proves both that this
    // call adds nothing and that detalhe was filtered out.
    info("sem registro aberto: a lugar nenhum");

    const auto linhas = Linhas(subpasta + "/melkoraAssistente.log");
    ASSERT_EQ(linhas.size(), 2u);
    // The two literals join into one pattern. Group 1 is the process id, group 2 the level and
    // group 3 the text.
    const std::regex formato(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d \[(\d+)\] )"
                             R"((INFO|ERRO) (.*))");
    std::smatch partes;
    ASSERT_TRUE(std::regex_match(linhas[0], partes, formato)) << linhas[0];
    EXPECT_EQ(partes[1], std::to_string(::getpid()));
    EXPECT_EQ(partes[3], "primeira  linha");
    ASSERT_TRUE(std::regex_match(linhas[1], partes, formato)) << linhas[1];
    EXPECT_EQ(partes[2], "ERRO");
    // The mask drops the special mode bits, so the folder must be exactly 0700: no access for
    // group or others.
    EXPECT_EQ(fs::status(subpasta).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(Registro, RotatesAtTheLimitKeepingOneOldFile) {
    teste::PastaTemporaria pasta;
    const std::string caminho = pasta / "melkoraAssistente.log";
    {
        // Each line takes about 100 bytes, so 100 lines make some 10,000 bytes and a limit of 2000
        // turns the file several times. Only the last turn's old file may remain.
        Arquivo log(pasta.caminho(), Nivel::Info, 2000);
        for (int i = 0; i < 100; ++i) {
            info("linha número " + std::to_string(i) + std::string(40, '.'));
        }
    }
    const auto atual = Linhas(caminho);
    const auto anterior = Linhas(caminho + ".1");
    EXPECT_LE(fs::file_size(caminho), 2000u);
    EXPECT_LE(fs::file_size(caminho + ".1"), 2000u);
    EXPECT_FALSE(fs::exists(caminho + ".2"));
    ASSERT_FALSE(atual.empty());
    ASSERT_FALSE(anterior.empty());
    EXPECT_NE(atual.back().find("linha número 99."), std::string::npos);
    // The old file ends where the new one starts: nothing lost at the turn.
    const auto numero = [](const std::string& linha) {
        // "número " takes 8 bytes because "ú" is two in UTF-8, so p is the first digit. std::stoi
        // stops at the dots that follow the number.
        const auto p = linha.find("número ") + 8;
        return std::stoi(linha.substr(p));
    };
    EXPECT_EQ(numero(anterior.back()) + 1, numero(atual.front()));
}

// A value of megabytes (one INI value) is cut with a mark, never inside a character, so that a
// file passes its limit by one line at most.
TEST(Registro, AHugeLineIsCutWithAMark) {
    teste::PastaTemporaria pasta;
    const std::string caminho = pasta / "melkoraAssistente.log";
    // The replacements keep the length at 3,900,000 bytes while placing two-byte characters at
    // offsets 16,000 to 16,999, so a cut near 16 KiB (16,384) lands among them.
    std::string valor(3'900'000, 'x');
    for (std::size_t i = 16'000; i < 17'000; i += 2) {
        valor.replace(i, 2, "ç");  // two bytes each, around the cut
    }
    {
        Arquivo log(pasta.caminho(), Nivel::Info);
        for (int i = 0; i < 70; ++i) {
            info("INI: valor=" + valor);
        }
    }
    // fs::file_size throws when the file is missing, so this loop also requires that the 70 cut
    // lines were enough to turn the file.
    for (const std::string& arquivo : {caminho, caminho + ".1"}) {
        EXPECT_LE(fs::file_size(arquivo), Arquivo::kLimitePadrao);
    }
    const auto linhas = Linhas(caminho);
    ASSERT_FALSE(linhas.empty());
    const std::string& linha = linhas.back();
    ASSERT_LT(linha.size(), 16u * 1024 + 64);
    // The pattern matches bytes, and "(ç)+" takes only whole pairs, so half a character before the
    // mark would fail the match.
    const std::regex formato(R"(.* INFO INI: valor=x+(ç)+ \[\.\.\. cortada: mais (\d+) bytes\])");
    std::smatch partes;
    ASSERT_TRUE(std::regex_match(linha, partes, formato)) << linha.substr(linha.size() - 80);
    // The 6 is the length of "valor=", which leaves the bytes of the value that were kept. With
    // 16,300 kept, the mark must say 3,883,700.
    const std::size_t guardados = linha.find(" [... cortada") - linha.find("valor=") - 6;
    EXPECT_EQ(std::stoul(partes[2]), valor.size() - guardados);
}

// A self-check beside the running program: two processes write one log. When one has turned
// the file, the other writes the new one instead of turning it again over the previous file.
TEST(Registro, ProcessesSharingTheLogTurnItOnce) {
    teste::PastaTemporaria pasta;
    const std::string caminho = pasta / "melkoraAssistente.log";
    constexpr std::uint64_t kLimite = 4000;
    Arquivo log(pasta.caminho(), Nivel::Info, kLimite);
    // With a process id of p digits a line takes 126 + p bytes, one less for numbers below 10.
    // Thirty lines take 3770 + 30p, which is 3980 for seven digits and still under 4000. The two
    // lines written later bring the total to at least 4054, so the turn happens there.
    for (int i = 0; i < 30; ++i) {
        info("primeiro processo, linha " + std::to_string(i) + std::string(60, '.'));
    }
    ASSERT_FALSE(fs::exists(caminho + ".1"));

    // The other process opens the log now and writes once the first has turned it.
    int vez[2];
    int aberto[2];
    // The pipes fix the order: the child reports on `aberto` that it holds the log open, then
    // waits on `vez` until the parent has turned the file and copied the old one.
    ASSERT_EQ(::pipe(vez), 0);
    ASSERT_EQ(::pipe(aberto), 0);
    const pid_t outro = ::fork();
    // The child ends with _exit, so it runs neither the destructors of the objects copied from the
    // parent nor the rest of the test program.
    if (outro == 0) {
        ::close(vez[1]);
        ::close(aberto[0]);
        Arquivo seu(pasta.caminho(), Nivel::Info, kLimite);
        char c = 'x';
        const bool ok = ::write(aberto[1], &c, 1) == 1 && ::read(vez[0], &c, 1) == 1;
        info("segundo processo" + std::string(100, '.'));
        ::_exit(ok ? 0 : 1);
    }
    ::close(vez[0]);
    ::close(aberto[1]);
    char c;
    ASSERT_EQ(::read(aberto[0], &c, 1), 1);
    ::close(aberto[0]);
    for (int i = 30; i < 32; ++i) {
        info("primeiro processo, linha " + std::to_string(i) + std::string(60, '.'));
    }
    ASSERT_TRUE(fs::exists(caminho + ".1"));
    // Read before the child is released, so that a later difference can only come from the child's
    // write.
    const auto anterior = Linhas(caminho + ".1");
    ASSERT_EQ(::write(vez[1], "x", 1), 1);
    ::close(vez[1]);
    int estado = 0;
    ASSERT_EQ(::waitpid(outro, &estado, 0), outro);
    // The raw wait status is 0 only for a normal exit with code 0, which also says that both pipe
    // steps worked in the child.
    EXPECT_EQ(estado, 0);

    EXPECT_EQ(Linhas(caminho + ".1"), anterior);
    const auto atual = Linhas(caminho);
    ASSERT_FALSE(atual.empty());
    EXPECT_NE(atual.back().find("segundo processo"), std::string::npos);
    EXPECT_NE(anterior.front().find("linha 0."), std::string::npos);
}

TEST(Registro, AFolderThatCannotBeMadeOrAFileInTheWayNeverStopsTheProgram) {
    teste::PastaTemporaria pasta;
    const std::string arquivo = pasta.escrever("arquivo", "x");
    pasta.criarPasta("log/melkoraAssistente.log");  // a folder where the file should be
    // The first place runs through a regular file, so no folder can be made there. In the second
    // the folder exists but the log's own name is taken by a folder.
    for (const std::string& lugar : {arquivo + "/sub", pasta / "log", std::string()}) {
        SCOPED_TRACE(lugar);
        Arquivo log(lugar, Nivel::Detalhe);
        EXPECT_FALSE(log.aberto());
        EXPECT_NO_THROW(erro("ninguém lê"));
    }
    EXPECT_EQ(teste::LerTudo(arquivo), "x");
}

TEST(Registro, LevelNamesAndTheDefaultFolder) {
    EXPECT_EQ(nivelDeTexto("Detalhe"), Nivel::Detalhe);
    EXPECT_EQ(nivelDeTexto("AVISO"), Nivel::Aviso);
    EXPECT_EQ(nivelDeTexto("debug"), std::nullopt);
    EXPECT_EQ(nivelDeTexto(""), std::nullopt);

    // HOME stays set to the end of the test because the last check falls back to it.
    teste::VariavelAmbiente casa("HOME", "/home/ana");
    {
        teste::VariavelAmbiente estado("XDG_STATE_HOME", "/var/estado");
        EXPECT_EQ(pastaPadrao(), "/var/estado/melkora");
    }
    // Not absolute: ignored, as the base-directory rules say.
    teste::VariavelAmbiente relativo("XDG_STATE_HOME", "relativo");
    EXPECT_EQ(pastaPadrao(), "/home/ana/.local/state/melkora");
}

}  // namespace
}  // namespace melkora::platform::registro
