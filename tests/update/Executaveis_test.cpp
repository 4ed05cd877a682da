/*
 * Checks the upkeep that AtualizarExecutaveis does when a marker file lies in the program's
 * folder: it puts a launcher on the desktop, copies missing executables from the master folder for
 * certain program names and removes the marker. The fixture builds the program, update, master and
 * desktop folders under one temporary root and points the environment there. A test writes its
 * files and marker, calls the function with a context for one program name, then compares the
 * folders' contents. The functions that derive the marker's name, the short name and the desktop
 * folder are checked on their own.
 */
#include "update/Executaveis.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Arquivos.h"
#include "platform/Desktop.h"
#include "platform/Ini.h"
#include "support/ArquivosIncomuns.h"
#include "support/PastaTemporaria.h"
#include "support/RaizPropria.h"
#include "support/VariavelAmbiente.h"

namespace melkora::update {
namespace {

namespace arquivos = platform::arquivos;
using teste::PastaTemporaria;

// The two functions treat the ending differently. For the marker, each lower-case ".exe" turns
// into ".ini", and a name without one gets ".ini" added: a.exe.exe gives Exec-a.ini.ini, but
// PROGRAMA.EXE gives Exec-PROGRAMA.EXE.ini. The short name loses a single final ".exe" in either
// letter case, so a.exe.exe gives a.exe, and other endings such as ".v2" stay.
TEST(NomesDaManutencao, MarkerAndShortNameWithOrWithoutExe) {
    const struct {
        std::string programa, marcador, curto;
    } casos[] = {
        {"melkoraAssistente.exe", "Exec-melkoraAssistente.ini", "melkoraAssistente"},
        {"melkoraAssistente", "Exec-melkoraAssistente.ini", "melkoraAssistente"},
        {"melkoraEmpresa4.exe", "Exec-melkoraEmpresa4.ini", "melkoraEmpresa4"},
        {"a.exe.exe", "Exec-a.ini.ini", "a.exe"},
        {"melkora.v2", "Exec-melkora.v2.ini", "melkora.v2"},
        {"PROGRAMA.EXE", "Exec-PROGRAMA.EXE.ini", "PROGRAMA"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(NomeMarcador(caso.programa), caso.marcador) << caso.programa;
        EXPECT_EQ(NomeCurto(caso.programa), caso.curto) << caso.programa;
    }
}

class Manutencao : public testing::Test {
protected:
    Manutencao() {
        raiz.criarPasta("home/Desktop");
        raiz.criarPasta("ERP");
        raiz.criarPasta("Update");
        raiz.criarPasta("Mestre");
    }

    // The name goes in as given, with or without ".exe", since the marker, the launcher and the
    // choice to copy all depend on it.
    ContextoAtualizacao contexto(const std::string& nome) const {
        ContextoAtualizacao c;
        c.sNomeAplicativo = nome;
        c.sPastaAplicativo = raiz / "ERP";
        c.sPastaAtualizacao = raiz / "Update";
        return c;
    }
    std::string noPrograma(const std::string& nome) const { return raiz / ("ERP/" + nome); }
    std::string noDesktop(const std::string& nome) const { return raiz / ("home/Desktop/" + nome); }
    std::vector<std::string> desktop() const {
        return arquivos::listarArquivos(raiz / "home/Desktop");
    }
    std::vector<std::string> atualizacao() const {
        return arquivos::listarArquivos(raiz / "Update");
    }
    // Takes the marker's whole file name, so a test can also write one whose letter case differs
    // from the program's.
    void marcador(const std::string& nome, const std::string& conteudo) const {
        raiz.escrever("ERP/" + nome, conteudo);
    }

    // raiz has to be declared first, because the two variables below are initialised from its
    // path. With HOME and XDG_CONFIG_HOME inside the temporary root, the desktop folder is looked
    // up there and not in the user's own home.
    PastaTemporaria raiz;
    teste::VariavelAmbiente home{"HOME", (raiz / "home").c_str()};
    teste::VariavelAmbiente configuracao{"XDG_CONFIG_HOME", (raiz / "home/.config").c_str()};
};

// The leftover bears the marker's name without ".ini". It is removed even when there is no marker,
// but it does not count as one: no launcher and no copy follow.
TEST_F(Manutencao, NoMarkerOnlyTheLeftoverGoes) {
    raiz.escrever("ERP/Exec-melkoraAssistente", "sobra");
    raiz.escrever("Mestre/a.exe", "a");
    AtualizarExecutaveis(contexto("melkoraAssistente"));
    EXPECT_FALSE(arquivos::arquivoExiste(noPrograma("Exec-melkoraAssistente")));
    EXPECT_TRUE(desktop().empty());
    EXPECT_TRUE(atualizacao().empty());
}

TEST_F(Manutencao, MarkerGivesTheLauncherOnceAndCopiesNothingForTheAssistant) {
    // The / binds tighter than the +, so the folder's full path is built first and then joined to
    // the text.
    marcador("Exec-melkoraAssistente.ini", "[configuracao]\r\npastamestre=" + raiz / "Mestre");
    raiz.escrever("ERP/Exec-melkoraAssistente", "sobra");
    raiz.escrever("Mestre/a.exe", "a");

    AtualizarExecutaveis(contexto("melkoraAssistente"));

    EXPECT_EQ(desktop(), std::vector<std::string>{"Novo melkoraAssistente.desktop"});
    EXPECT_EQ(
        arquivos::lerArquivo(noDesktop("Novo melkoraAssistente.desktop")),
        platform::desktop::conteudoAtalho(noPrograma("melkoraAssistente"), "melkoraAssistente"));
    EXPECT_FALSE(arquivos::arquivoExiste(noPrograma("Exec-melkoraAssistente.ini")));
    EXPECT_FALSE(arquivos::arquivoExiste(noPrograma("Exec-melkoraAssistente")));
    EXPECT_TRUE(atualizacao().empty());

    // The next start finds no marker: no second launcher.
    arquivos::apagarArquivo(noDesktop("Novo melkoraAssistente.desktop"));
    AtualizarExecutaveis(contexto("melkoraAssistente"));
    EXPECT_TRUE(desktop().empty());
}

// Of the master folder only B.EXE and .oculto.exe are new to the update folder. The text file and
// the folder named pasta.exe are left out, and a.exe counts as present because of A.exe, whose old
// content must survive.
TEST_F(Manutencao, TheErpExecutableGetsTheMissingMasterExecutables) {
    raiz.escrever("Mestre/a.exe", "a novo");
    raiz.escrever("Mestre/B.EXE", "b");
    raiz.escrever("Mestre/.oculto.exe", "oculto");
    raiz.escrever("Mestre/leia.txt", "texto");
    raiz.criarPasta("Mestre/pasta.exe");
    raiz.escrever("Update/A.exe", "a antigo");  // present under another letter case

    for (const std::string nome : {"melkoraEmpresa4.exe", "melkoraEmpresa.exe"}) {
        SCOPED_TRACE(nome);
        // Removes what the previous name's pass copied, so that the second name has to copy again.
        // A.exe stays as the file already present.
        for (const std::string& arquivo : atualizacao()) {
            if (arquivo != "A.exe") {
                arquivos::apagarArquivo(raiz / ("Update/" + arquivo));
            }
        }
        const std::string nomeMarcador = NomeMarcador(nome);
        // Unlike the other markers, this one has capitals in the section and key and spaces around
        // the equals sign; the master folder must still be found.
        marcador(nomeMarcador, "[Configuracao]\r\nPastaMestre = " + raiz / "Mestre" + "\r\n");

        AtualizarExecutaveis(contexto(nome));

        EXPECT_EQ(atualizacao(), (std::vector<std::string>{".oculto.exe", "A.exe", "B.EXE"}));
        EXPECT_EQ(arquivos::lerArquivo(raiz / "Update/A.exe"), "a antigo");
        EXPECT_EQ(arquivos::lerArquivo(raiz / "Update/B.EXE"), "b");
        // The copy keeps the modification time of its source.
        EXPECT_EQ(arquivos::dataModificacao(raiz / "Update/B.EXE"),
                  arquivos::dataModificacao(raiz / "Mestre/B.EXE"));
        EXPECT_FALSE(arquivos::arquivoExiste(noPrograma(nomeMarcador)));
        EXPECT_TRUE(arquivos::arquivoExiste(noDesktop("Novo " + NomeCurto(nome) + ".desktop")));
    }
}

// The marker is found whatever its letter case, so the launcher appears and the marker goes. The
// program's name must match exactly for the copying, and MelkoraEmpresa4.exe does not equal
// melkoraEmpresa4.exe. The launcher keeps the letter case of the program's name.
TEST_F(Manutencao, TheErpNameInOtherLetterCaseCopiesNothing) {
    raiz.escrever("Mestre/a.exe", "a");
    marcador("exec-MELKORAEMPRESA4.ini", "[configuracao]\r\npastamestre=" + raiz / "Mestre");
    AtualizarExecutaveis(contexto("MelkoraEmpresa4.exe"));
    EXPECT_TRUE(atualizacao().empty());
    EXPECT_EQ(desktop(), std::vector<std::string>{"Novo MelkoraEmpresa4.desktop"});
    EXPECT_FALSE(arquivos::arquivoExiste(noPrograma("exec-MELKORAEMPRESA4.ini")));
}

// A marker that names no master folder copies nothing; the empty name is not the root folder.
// Run with its own root folder, which holds an executable.
TEST_F(Manutencao, AMarkerWithoutAMasterFolderCopiesNothing) {
    raiz.escrever("na-raiz.exe", "da raiz");
    raiz.escrever("Mestre/a.exe", "a");
    // The first marker lacks the key; the second has it with nothing but spaces as its value.
    for (const std::string conteudo :
         {"[configuracao]\r\noutra=1\r\n", "[configuracao]\r\npastamestre=  \r\n"}) {
        SCOPED_TRACE(conteudo);
        marcador("Exec-melkoraEmpresa.ini", conteudo);
        // Inside the call the temporary folder is "/", so the paths are written from there. If an
        // empty folder name were read as the root, na-raiz.exe would turn up in the update folder.
        const auto codigo = teste::ExecutarComRaiz(raiz.caminho(), [] {
            ::setenv("HOME", "/home", 1);
            ::unsetenv("XDG_CONFIG_HOME");
            ContextoAtualizacao c;
            c.sNomeAplicativo = "melkoraEmpresa.exe";
            c.sPastaAplicativo = "/ERP";
            c.sPastaAtualizacao = "/Update";
            AtualizarExecutaveis(c);
            return 0;
        });
        if (!codigo) {
            GTEST_SKIP() << "no way to give a child process its own root folder here";
        }
        EXPECT_EQ(*codigo, 0);
        EXPECT_TRUE(atualizacao().empty());
        EXPECT_EQ(desktop(), std::vector<std::string>{"Novo melkoraEmpresa.desktop"});
        EXPECT_FALSE(arquivos::arquivoExiste(noPrograma("Exec-melkoraEmpresa.ini")));
    }
}

// A marker that is no regular file is no marker, and a named pipe holds nothing up; one past
// the INI size limit asks for the upkeep but names no master folder.
TEST_F(Manutencao, OnlyARegularMarkerWithinTheLimitIsRead) {
    raiz.escrever("Mestre/a.exe", "a");
    const std::string conteudo = "[configuracao]\r\npastamestre=" + raiz / "Mestre" + "\r\n";
    const std::string nome = noPrograma("Exec-melkoraEmpresa.ini");
    for (const auto& especial : teste::ArquivosIncomuns()) {
        SCOPED_TRACE(especial.nome);
        // Each kind of file is created under the marker's own name. The call must return without
        // blocking and make neither launcher nor copy.
        especial.criar(nome);
        EXPECT_FALSE(
            teste::Bloqueou(nome, [&] { AtualizarExecutaveis(contexto("melkoraEmpresa.exe")); }));
        EXPECT_TRUE(desktop().empty());
        EXPECT_TRUE(atualizacao().empty());
        std::filesystem::remove_all(nome);
    }
    // The text names a valid master folder, but the file is one byte over the limit. The launcher
    // is still made and the marker removed, while a.exe is not copied.
    teste::EscreverEsparso(nome, conteudo, platform::kLimiteArquivoIni + 1);
    AtualizarExecutaveis(contexto("melkoraEmpresa.exe"));
    EXPECT_EQ(desktop(), std::vector<std::string>{"Novo melkoraEmpresa.desktop"});
    EXPECT_TRUE(atualizacao().empty());
    EXPECT_FALSE(arquivos::arquivoExiste(nome));
}

TEST_F(Manutencao, ObterPastaDesktopEndsWithASeparator) {
    // The comparison is on the text, so a result without the final slash fails even though it
    // names the same folder.
    EXPECT_EQ(ObterPastaDesktop(), raiz / "home/Desktop/");
}

}  // namespace
}  // namespace melkora::update
