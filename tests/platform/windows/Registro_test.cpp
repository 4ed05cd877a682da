#include "platform/Registro.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/Arquivos.h"
#include "support/PastaTemporaria.h"

namespace melkora::platform::registro {
namespace {

// The file's lines, each of which must end in CR LF.
std::vector<std::string> Linhas(const std::string& caminho) {
    std::vector<std::string> linhas;
    const auto texto = arquivos::lerArquivo(caminho);
    if (!texto) {
        ADD_FAILURE() << "não se lê " << caminho;
        return linhas;
    }
    for (std::size_t inicio = 0, fim; (fim = texto->find('\n', inicio)) != std::string::npos;
         inicio = fim + 1) {
        std::string linha = texto->substr(inicio, fim - inicio);
        EXPECT_TRUE(!linha.empty() && linha.back() == '\r') << linha;
        if (!linha.empty() && linha.back() == '\r') {
            linha.pop_back();
        }
        linhas.push_back(linha);
    }
    return linhas;
}

// In a folder with accents, made with its parents: the lines carry the local time with its
// offset, this process's id and the level; the file turns at its limit keeping one old file.
TEST(RegistroWindows, LinesInAnAccentedFolderAndTheTurnAtTheLimit) {
    teste::PastaTemporaria raiz;
    const std::string pasta = arquivos::juntar(raiz.caminho(), "Configurações\\Histórico");
    const std::string caminho = arquivos::juntar(pasta, "melkoraAssistente.log");
    {
        Arquivo log(pasta, Nivel::Info, 2000);
        ASSERT_TRUE(log.aberto());
        EXPECT_EQ(log.caminho(), caminho);
        info("primeira\r\nlinha");
        detalhe("fora do nível");
        for (int i = 0; i < 30; ++i) {
            erro("linha número " + std::to_string(i) + std::string(40, '.'));
        }
    }
    const auto atual = Linhas(caminho);
    const auto anterior = Linhas(caminho + ".1");
    ASSERT_FALSE(atual.empty());
    ASSERT_FALSE(anterior.empty());
    EXPECT_FALSE(arquivos::arquivoExiste(caminho + ".2"));
    EXPECT_NE(atual.back().find("linha número 29."), std::string::npos);

    const std::regex formato(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d \[(\d+)\] )"
                             R"((INFO|ERRO) (.*))");
    std::smatch partes;
    ASSERT_TRUE(std::regex_match(anterior.front(), partes, formato)) << anterior.front();
    EXPECT_EQ(partes[1], std::to_string(::GetCurrentProcessId()));
    EXPECT_EQ(partes[2], "INFO");
    EXPECT_EQ(partes[3], "primeira  linha");
    ASSERT_TRUE(std::regex_match(atual.back(), partes, formato)) << atual.back();
    EXPECT_EQ(partes[2], "ERRO");
}

// Another process of the program (a self-check) turned the file and wrote the new one: the next
// line goes to the new file, and the previous file is not turned away.
TEST(RegistroWindows, AFileTurnedByAnotherProcessIsNotTurnedAgain) {
    teste::PastaTemporaria pasta;
    const std::string caminho = arquivos::juntar(pasta.caminho(), "melkoraAssistente.log");
    Arquivo log(pasta.caminho(), Nivel::Info, 2000);
    for (int i = 0; i < 12; ++i) {
        info("linha número " + std::to_string(i) + std::string(80, '.'));
    }
    const auto anterior = Linhas(caminho);
    ASSERT_EQ(anterior.size(), 12u);
    ASSERT_TRUE(arquivos::moverArquivo(caminho, caminho + ".1"));
    arquivos::gravarArquivo(caminho, "o outro processo\r\n");

    info("depois da volta" + std::string(300, '.'));
    EXPECT_EQ(Linhas(caminho + ".1"), anterior);
    const auto atual = Linhas(caminho);
    ASSERT_EQ(atual.size(), 2u);
    EXPECT_EQ(atual[0], "o outro processo");
    EXPECT_NE(atual[1].find("depois da volta"), std::string::npos);
}

}  // namespace
}  // namespace melkora::platform::registro
