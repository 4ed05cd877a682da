#include <gtest/gtest.h>

#include "config/PastaDados.h"
#include "platform/Arquivos.h"
#include "support/JanelaTeste.h"
#include "support/PastaTemporaria.h"
#include "support/PlataformaFalsa.h"

namespace melkora::config {
namespace {

namespace arquivos = platform::arquivos;

// The paths that the program shows and logs are written with the system's separator alone
// ("\" on Windows), also where a name is added to a folder of the installation.
TEST(Caminhos, DataFolderAndNoticeFileUseTheSystemsSeparator) {
    const char separador = arquivos::juntar("a", "b")[1];
    const char outro = separador == '/' ? '\\' : '/';
    teste::PastaTemporaria raiz;
    raiz.criarPasta("Programa");
    raiz.criarPasta("Dados");
    const std::string programa = arquivos::juntar(raiz.caminho(), "Programa");

    // No ERP INI beside the program: "Dados" beside its folder.
    const PastaDados dados = LocalizarPastaDados(programa);
    EXPECT_EQ(dados.falha, "");
    EXPECT_EQ(dados.pasta, arquivos::juntar(raiz.caminho(), "Dados") + separador);
    EXPECT_EQ(dados.pasta.find(outro), std::string::npos) << dados.pasta;

    teste::PlataformaFalsa falsa;
    config::Ambiente ambiente;
    ambiente.caminhoPrograma = arquivos::juntar(programa, "melkoraAssistente.exe");
    teste::JanelaTeste frm(falsa.plataforma, ambiente);
    EXPECT_EQ(frm.caminhoArquivoMensagens(), programa + separador + "melkoraAssistenteMSG.txt");
    EXPECT_EQ(frm.caminhoArquivoMensagens().find(outro), std::string::npos);
}

}  // namespace
}  // namespace melkora::config
