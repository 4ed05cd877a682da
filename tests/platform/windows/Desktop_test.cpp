/*
 * Checks shortcut creation on Windows by writing real .lnk files and reading them back with the
 * shell's own link object, so the test does not rely on the code under test to judge its own
 * output. The first test looks at the desktop folder's path and the shortcut extension. The second
 * writes a link into a temporary folder, loads it into a plain struct of UTF-8 strings and
 * compares them field by field.
 */
#include "platform/Desktop.h"

#include <windows.h>

#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include "platform/Arquivos.h"
#include "platform/windows/Com.h"
#include "platform/windows/TextoLargo.h"
#include "support/PastaTemporaria.h"

namespace melkora::platform::desktop {
namespace {

using windows::largo;
using windows::utf8;

struct Atalho {
    std::string alvo;
    std::string descricao;
    std::string argumentos;
    std::string pastaTrabalho;
};

// Reads a .lnk back through the shell's own link object.
Atalho LerAtalho(const std::string& caminho) {
    // Declared before the two interface references so that it is destroyed after them: both are
    // released while COM is still up.
    const windows::IniciarCom com;
    windows::Ref<IShellLinkW> link;
    windows::Ref<IPersistFile> arquivo;
    Atalho a;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  link.saida())) ||
        FAILED(link->QueryInterface(IID_IPersistFile, arquivo.saida())) ||
        FAILED(arquivo->Load(largo(caminho).c_str(), STGM_READ))) {
        ADD_FAILURE() << "atalho ilegível: " << caminho;
        return a;
    }
    wchar_t texto[MAX_PATH] = {};
    // SLGP_RAWPATH returns the target as stored in the link, with environment variables left
    // unexpanded.
    if (SUCCEEDED(link->GetPath(texto, MAX_PATH, nullptr, SLGP_RAWPATH))) {
        a.alvo = utf8(texto);
    }
    // The buffer is shared by all four reads, so it is emptied before each one and no text is
    // carried over.
    texto[0] = L'\0';
    if (SUCCEEDED(link->GetDescription(texto, MAX_PATH))) {
        a.descricao = utf8(texto);
    }
    texto[0] = L'\0';
    if (SUCCEEDED(link->GetArguments(texto, MAX_PATH))) {
        a.argumentos = utf8(texto);
    }
    texto[0] = L'\0';
    if (SUCCEEDED(link->GetWorkingDirectory(texto, MAX_PATH))) {
        a.pastaTrabalho = utf8(texto);
    }
    return a;
}

TEST(DesktopWindows, TheShellsDesktopFolderWithoutATrailingSeparator) {
    const std::string pasta = pastaDesktop();
    ASSERT_FALSE(pasta.empty());
    EXPECT_NE(pasta.back(), '\\');
    EXPECT_TRUE(arquivos::pastaExiste(pasta)) << pasta;
    EXPECT_EQ(extensaoAtalho(), ".lnk");
}

TEST(DesktopWindows, AShellLinkToTheProgramWithItsDescriptionOnly) {
    teste::PastaTemporaria raiz;
    const std::string programa =
        arquivos::juntar(raiz.criarPasta("Programa Ação"), "melkoraAssistente.exe");
    arquivos::gravarArquivo(programa, "MZ");
    const std::string atalho = arquivos::juntar(raiz.caminho(), "Novo melkoraAssistente.lnk");

    ASSERT_TRUE(criarAtalho(atalho, programa, "melkoraAssistente"));
    Atalho lido = LerAtalho(atalho);
    EXPECT_TRUE(windows::largo(lido.alvo) == windows::largo(programa)) << lido.alvo;
    EXPECT_EQ(lido.descricao, "melkoraAssistente");
    EXPECT_EQ(lido.argumentos, "");
    EXPECT_EQ(lido.pastaTrabalho, "");

    // A shortcut of the same name is overwritten.
    ASSERT_TRUE(criarAtalho(atalho, programa, "Descrição nova"));
    EXPECT_EQ(LerAtalho(atalho).descricao, "Descrição nova");
    EXPECT_EQ(arquivos::listarArquivos(raiz.caminho()),
              std::vector<std::string>{"Novo melkoraAssistente.lnk"});

    // The folder "falta" was not created, so the link has nowhere to be saved, and that must come
    // back as false.
    EXPECT_FALSE(criarAtalho(arquivos::juntar(raiz.caminho(), "falta\\Novo x.lnk"), programa, "x"));
}

}  // namespace
}  // namespace melkora::platform::desktop
