#include "config/ConexaoLiberada.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>

#include "config/PastaDados.h"
#include "platform/Encerramento.h"
#include "support/ArquivosIncomuns.h"
#include "support/InstalacaoErp.h"
#include "support/PlataformaFalsa.h"
#include "support/RaizPropria.h"

namespace melkora::config {
namespace {

struct Caso {
    const char* nome;
    std::string arquivo;  // file name in the data folder
    std::string conteudo;
    bool liberada;
};

class ConexaoLiberadaTeste : public ::testing::Test {
protected:
    void SetUp() override { erp.configurar("", erp.pastaServidor() + "/", "ERP.FDB"); }

    teste::InstalacaoErp erp;
    teste::PlataformaFalsa falsa;
};

TEST_F(ConexaoLiberadaTeste, OnlyTheExactFirstLineAsksToLeave) {
    const std::string longa(1 << 20, 'D');
    const Caso casos[] = {
        {"the word", "Conectado.txt", "DESCONECTAR", false},
        {"CR LF", "Conectado.txt", "DESCONECTAR\r\nmais", false},
        {"LF", "Conectado.txt", "DESCONECTAR\nmais", false},
        {"CR", "Conectado.txt", "DESCONECTAR\rmais", false},
        {"BOM", "Conectado.txt",
         "\xEF\xBB\xBF"
         "DESCONECTAR\r\n",
         false},
        {"name in other case", "CONECTADO.TXT", "DESCONECTAR", false},
        {"lower case", "Conectado.txt", "desconectar", true},
        {"trailing blank", "Conectado.txt", "DESCONECTAR \r\n", true},
        {"leading blank", "Conectado.txt", " DESCONECTAR", true},
        {"second line", "Conectado.txt", "CONECTADO\r\nDESCONECTAR\r\n", true},
        {"empty first line", "Conectado.txt", "\r\nDESCONECTAR", true},
        {"empty", "Conectado.txt", "", true},
        {"binary", "Conectado.txt", std::string("DESCONECTAR\0\xFF\xFE", 14), true},
        {"1 MB first line", "Conectado.txt", "DESCONECTAR" + longa + "\r\n", true},
        {"1 MB line before", "Conectado.txt", longa + "\nDESCONECTAR", true},
        {"other file", "Desconectado.txt", "DESCONECTAR", true},
    };
    for (const Caso& caso : casos) {
        teste::InstalacaoErp instalacao;
        instalacao.configurar("", instalacao.pastaServidor() + "/", "ERP.FDB");
        instalacao.raiz.escrever("Servidor/" + caso.arquivo, caso.conteudo);
        EXPECT_EQ(ConexaoLiberada(instalacao.pastaPrograma(), falsa.ui), caso.liberada)
            << caso.nome;
    }
    EXPECT_TRUE(falsa.ui.mensagens.empty());
}

TEST_F(ConexaoLiberadaTeste, NoFlagFileStays) {
    EXPECT_TRUE(ConexaoLiberada(erp.pastaPrograma(), falsa.ui));
    // A folder under the flag file's name is no file either.
    erp.raiz.criarPasta("Servidor/Conectado.txt");
    EXPECT_TRUE(ConexaoLiberada(erp.pastaPrograma(), falsa.ui));
    EXPECT_TRUE(falsa.ui.mensagens.empty());
}

// Whatever stands under the flag file's name but a regular file is no flag file: no message, no
// wait for a named pipe's writer.
TEST_F(ConexaoLiberadaTeste, AFlagThatIsNoRegularFileStays) {
    const std::string arquivo = erp.pastaServidor() + "/Conectado.txt";
    for (const auto& especial : teste::ArquivosIncomuns()) {
        SCOPED_TRACE(especial.nome);
        std::filesystem::remove_all(arquivo);
        especial.criar(arquivo);
        bool liberada = false;
        EXPECT_FALSE(teste::Bloqueou(
            arquivo, [&] { liberada = ConexaoLiberada(erp.pastaPrograma(), falsa.ui); }));
        EXPECT_TRUE(liberada);
    }
    EXPECT_TRUE(falsa.ui.mensagens.empty());
}

// Only the first line is read, however large the file: the word on it still ends the program, a
// first line too long to be the word still stays.
TEST_F(ConexaoLiberadaTeste, AHugeFlagFileIsReadNoFurtherThanItsFirstLine) {
    const std::uintmax_t gib = std::uintmax_t{1} << 30;
    const struct {
        const char* nome;
        std::string inicio;
        bool liberada;
    } casos[] = {
        {"the word, then 1 GiB", "DESCONECTAR\r\n", false},
        {"BOM and the word, then 1 GiB",
         "\xEF\xBB\xBF"
         "DESCONECTAR\n",
         false},
        {"a 1 GiB first line", "DESCONECTAR", true},
        {"the word after a 1 GiB first line", std::string(1 << 20, 'x'), true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        teste::EscreverEsparso(erp.pastaServidor() + "/Conectado.txt", caso.inicio, gib);
        const auto antes = teste::BytesLidosPelaThread();
        EXPECT_EQ(ConexaoLiberada(erp.pastaPrograma(), falsa.ui), caso.liberada);
        // The two INI files and one small read of the flag file.
        EXPECT_LT(teste::BytesLidosPelaThread() - antes, 64u << 10);
    }
    EXPECT_TRUE(falsa.ui.mensagens.empty());
}

// A server INI named without a folder gives no data folder, and no flag file is looked for: not
// the root's "Conectado.txt" either. Run with its own root folder, which holds one.
TEST_F(ConexaoLiberadaTeste, ServerIniNamedWithoutAFolderLooksForNoFlagFile) {
    teste::PastaTemporaria raiz;
    raiz.escrever("Conectado.txt", "DESCONECTAR");
    raiz.escrever("ERP/melkoraempresa.ini", "[IniServidor]\r\nnomearquivo=servidor.ini\r\n");
    raiz.escrever("ERP/servidor.ini", "[Database]\r\nname=ERP.FDB\r\n");
    const auto codigo = teste::ExecutarComRaiz(raiz.caminho(), [] {
        // The bare name is found in the working folder.
        if (::chdir("/ERP") != 0) {
            return 2;
        }
        teste::PlataformaFalsa falsa;
        if (!ObterPastaDados("/ERP", falsa.ui).empty()) {
            return 3;
        }
        const bool liberada = ConexaoLiberada("/ERP", falsa.ui);
        return liberada && falsa.ui.mensagens.empty() ? 0 : 1;
    });
    if (!codigo) {
        GTEST_SKIP() << "no way to give a child process its own root folder here";
    }
    EXPECT_EQ(*codigo, 0) << "1: the root's flag file was read; 2, 3: set-up";
}

// Read as an unprivileged user: root reads any file.
class ComoNinguem {
public:
    ComoNinguem() : trocou_(geteuid() == 0 && seteuid(65534) == 0) {}
    ~ComoNinguem() {
        if (trocou_) {
            (void)!seteuid(0);
        }
    }

private:
    bool trocou_;
};

TEST_F(ConexaoLiberadaTeste, UnreadableFlagFileWarnsOncePerBoxWithTheTicksHeldAndStays) {
    const std::string arquivo = erp.raiz.escrever("Servidor/Conectado.txt", "DESCONECTAR");
    ASSERT_EQ(chmod(arquivo.c_str(), 0), 0);
    // The chain of folders stays passable for the unprivileged reader.
    for (const std::string& pasta :
         {erp.raiz.caminho(), erp.pastaPrograma(), erp.pastaServidor()}) {
        ASSERT_EQ(chmod(pasta.c_str(), 0755), 0);
    }
    chmod((erp.pastaPrograma() + "/melkoraempresa.ini").c_str(), 0644);
    chmod(erp.iniServidor().c_str(), 0644);

    bool timerNaCaixa = true;
    falsa.ui.aoMostrarMensagem = [&](const teste::MensagemMostrada&) {
        timerNaCaixa = falsa.ui.timer;
    };
    for (bool timerLigado : {true, false}) {
        falsa.ui.ligarTimer(timerLigado);
        bool liberada;
        {
            ComoNinguem ninguem;
            liberada = ConexaoLiberada(erp.pastaPrograma(), falsa.ui);
        }
        EXPECT_TRUE(liberada);
        EXPECT_FALSE(timerNaCaixa);
        EXPECT_EQ(falsa.ui.timer, timerLigado);  // a watch already stopped stays stopped
    }
    const teste::MensagemMostrada esperada{"Não foi possível acessar a pasta Dados no Servidor.",
                                           "Aviso do Sistema", platform::Icone::Erro};
    EXPECT_EQ(falsa.ui.mensagens, (std::vector<teste::MensagemMostrada>{esperada, esperada}));
}

TEST_F(ConexaoLiberadaTeste, DataFolderThatCannotBeEstablishedEndsTheProgram) {
    erp.escreverNoPrograma("melkoraempresa.ini", "[IniServidor]\r\nnomearquivo=" +
                                                     erp.pastaServidor() + "/sumiu.ini\r\n");
    EXPECT_THROW(ConexaoLiberada(erp.pastaPrograma(), falsa.ui), ProgramaEncerrado);
    ASSERT_EQ(falsa.ui.mensagens.size(), 1u);
    EXPECT_EQ(falsa.ui.mensagens[0].texto,
              "Não foi encontrado o arquivo de inicialização dentro da pasta melkora Zazivid");
}

}  // namespace
}  // namespace melkora::config
