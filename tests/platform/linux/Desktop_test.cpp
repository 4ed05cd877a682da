/*
 * Checks how the desktop folder is found and how a launcher file is written there, using real
 * files in temporary folders. The folder tests point HOME and XDG_CONFIG_HOME at one temporary
 * folder, and two of them also replace PATH so that the xdg-user-dir found is the script they
 * wrote, or none. The launcher test compares the whole file byte for byte.
 */
#include "platform/Desktop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/Arquivos.h"
#include "support/PastaTemporaria.h"
#include "support/VariavelAmbiente.h"

namespace melkora::platform::desktop {
namespace {

using teste::PastaTemporaria;
using teste::VariavelAmbiente;

class PastaDoDesktop : public testing::Test {
protected:
    // Must stay the first member: the two variables below read its path while they are
    // constructed.
    PastaTemporaria home;
    VariavelAmbiente varHome{"HOME", home.caminho().c_str()};
    VariavelAmbiente configuracao{"XDG_CONFIG_HOME", (home / ".config").c_str()};
};

TEST_F(PastaDoDesktop, FromTheUsersDirectoriesElseHomeDesktop) {
    EXPECT_EQ(pastaDesktop(), home / "Desktop");

    // $HOME is expanded and the closing slash dropped, so "$HOME/Área de Trabalho/" gives home /
    // "Área de Trabalho". The call above ran before this file existed, so an answer kept from it
    // would fail here.
    home.escrever(".config/user-dirs.dirs",
                  "XDG_DESKTOP_DIR=\"$HOME/Área de Trabalho/\"\nXDG_MUSIC_DIR=\"$HOME/Música\"\n");
    EXPECT_EQ(pastaDesktop(), home / "Área de Trabalho");
}

TEST_F(PastaDoDesktop, AHelperThatFailsOrIsMissingGivesHomeDesktop) {
    PastaTemporaria bin;
    VariavelAmbiente path{"PATH", bin.caminho().c_str()};
    EXPECT_EQ(pastaDesktop(), home / "Desktop");  // no xdg-user-dir at all

    // Three unusable answers: a failing exit code, a relative path, and success with no output.
    // Each round overwrites the same script.
    for (const char* ajudante :
         {"#!/bin/sh\nexit 1\n", "#!/bin/sh\necho relativo/Mesa\n", "#!/bin/sh\nexit 0\n"}) {
        const std::string caminho = bin.escrever("xdg-user-dir", ajudante);
        ::chmod(caminho.c_str(), 0755);
        EXPECT_EQ(pastaDesktop(), home / "Desktop") << ajudante;
    }
}

// The helper is started without our own settings in its environment.
TEST_F(PastaDoDesktop, TheHelperGetsNoMelkoraVariable) {
    PastaTemporaria bin;
    VariavelAmbiente path{"PATH", bin.caminho().c_str()};
    VariavelAmbiente senha{"MELKORA_DB_PASSWORD", "segredo"};
    // env and grep need full paths because PATH holds just the script's folder. Both answers are
    // absolute, since a relative one would be dropped for home / "Desktop" and hide which branch
    // ran.
    const std::string caminho =
        bin.escrever("xdg-user-dir",
                     "#!/bin/sh\nif /usr/bin/env | /usr/bin/grep -q '^MELKORA_'; then echo /vazou; "
                     "else echo /limpo; fi\n");
    ::chmod(caminho.c_str(), 0755);
    EXPECT_EQ(pastaDesktop(), "/limpo");
}

TEST(Atalho, LauncherStartsTheProgramWhateverItsPathHolds) {
    PastaTemporaria desktop;
    const std::string atalho = desktop / ("Novo melkoraAssistente" + extensaoAtalho());
    const std::string alvo = "/opt/melkora Zazivid/$HOME/a\"b`c\\d%f";
    ASSERT_TRUE(criarAtalho(atalho, alvo, "melkoraAssistente"));
    EXPECT_EQ(extensaoAtalho(), ".desktop");
    EXPECT_EQ(arquivos::lerArquivo(atalho),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=melkoraAssistente\n"
              "Comment=melkoraAssistente\n"
              "Exec=\"/opt/melkora Zazivid/\\\\$HOME/a\\\\\"b\\\\`c\\\\\\\\d%%f\"\n"
              "Terminal=false\n");
    struct stat st {};
    ASSERT_EQ(::stat(atalho.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);

    // A launcher of the same name is replaced.
    ASSERT_TRUE(criarAtalho(atalho, "/opt/outro", "outro"));
    EXPECT_NE(arquivos::lerArquivo(atalho)->find("Exec=\"/opt/outro\"\n"), std::string::npos);

    EXPECT_FALSE(criarAtalho(desktop / "nao-existe/Novo x.desktop", "/opt/x", "x"));
}

}  // namespace
}  // namespace melkora::platform::desktop
