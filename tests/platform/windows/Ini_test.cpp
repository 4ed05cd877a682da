#include "platform/Ini.h"

#include <gtest/gtest.h>

#include "platform/Arquivos.h"
#include "support/PastaTemporaria.h"

namespace melkora::platform {
namespace {

// The ERP's INI files, read through the platform's file functions from folders and names with
// accents, in UTF-8 and in Windows-1252.
TEST(IniWindows, LidoDePastaAcentuadaEmQualquerCodificacao) {
    teste::PastaTemporaria raiz;
    const std::string pasta = arquivos::juntar(raiz.caminho(), "Configuração");
    ASSERT_TRUE(arquivos::criarPasta(pasta));
    const struct {
        const char* nome;
        std::string conteudo;
    } casos[] = {
        {"melkoraempresa.ini", "\xEF\xBB\xBF[Configuração]\r\nCaminho=C:\\Dados\\São Paulo\r\n"},
        {"Servidor – cópia.ini", "[Configura\xE7\xE3o]\r\nCaminho=C:\\Dados\\S\xE3o Paulo\r\n"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const std::string arquivo = arquivos::juntar(pasta, caso.nome);
        arquivos::gravarArquivo(arquivo, caso.conteudo);
        const auto ini = ArquivoIni::carregar(arquivos::localizar(pasta, caso.nome));
        EXPECT_EQ(ini.ler("CONFIGURAÇÃO", "caminho"), "");  // only ASCII letters fold
        EXPECT_EQ(ini.ler("Configuração", "CAMINHO"), "C:\\Dados\\São Paulo");
    }
    EXPECT_EQ(ArquivoIni::carregar(arquivos::juntar(pasta, "falta.ini")).ler("a", "b", "padrão"),
              "padrão");
    EXPECT_EQ(ArquivoIni::carregar(pasta).ler("a", "b", "padrão"), "padrão");
}

}  // namespace
}  // namespace melkora::platform
