#include "platform/Registro.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/PastaTemporaria.h"
#include "support/VariavelAmbiente.h"

namespace melkora::platform::registro {
namespace {

namespace fs = std::filesystem;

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
        info("primeira\r\nlinha");
        detalhe("fora do nível");
        erro("uma falha");
    }
    info("sem registro aberto: a lugar nenhum");

    const auto linhas = Linhas(subpasta + "/melkoraAssistente.log");
    ASSERT_EQ(linhas.size(), 2u);
    const std::regex formato(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d \[(\d+)\] )"
                             R"((INFO|ERRO) (.*))");
    std::smatch partes;
    ASSERT_TRUE(std::regex_match(linhas[0], partes, formato)) << linhas[0];
    EXPECT_EQ(partes[1], std::to_string(::getpid()));
    EXPECT_EQ(partes[3], "primeira  linha");
    ASSERT_TRUE(std::regex_match(linhas[1], partes, formato)) << linhas[1];
    EXPECT_EQ(partes[2], "ERRO");
    EXPECT_EQ(fs::status(subpasta).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(Registro, RotatesAtTheLimitKeepingOneOldFile) {
    teste::PastaTemporaria pasta;
    const std::string caminho = pasta / "melkoraAssistente.log";
    {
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
        const auto p = linha.find("número ") + 8;
        return std::stoi(linha.substr(p));
    };
    EXPECT_EQ(numero(anterior.back()) + 1, numero(atual.front()));
}

TEST(Registro, AFolderThatCannotBeMadeOrAFileInTheWayNeverStopsTheProgram) {
    teste::PastaTemporaria pasta;
    const std::string arquivo = pasta.escrever("arquivo", "x");
    pasta.criarPasta("log/melkoraAssistente.log");  // a folder where the file should be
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
