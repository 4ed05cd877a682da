#include "platform/Biblioteca.h"

#include <gtest/gtest.h>

#include <string>

#include "app/UnPrincipal.h"
#include "common/Encerramento.h"
#include "platform/Arquivos.h"
#include "platform/firebird/Banco.h"
#include "support/PastaTemporaria.h"
#include "support/PlataformaFalsa.h"
#include "support/VariavelAmbiente.h"

namespace melkora::platform {
namespace {

using teste::VariavelAmbiente;

// A stand-in for a Firebird 2.5 client, built beside the tests.
std::string ClienteAntigo() {
    return arquivos::juntar(arquivos::pastaDe(arquivos::caminhoExecutavel()),
                            "fbclient_antigo.dll");
}

// The error that a connection attempt raises, as "[class] message".
std::string ErroAoConectar() {
    try {
        fb::Conexao conexao;
        conexao.conectar("C:\\Dados\\melkora.fdb", {"sysdba", ""});
    } catch (const fb::Erro& erro) {
        return "[" + erro.classe() + "] " + erro.what();
    }
    return "conectou";
}

TEST(BibliotecaWindows, LoadsByPathOrNameAndFindsItsSymbols) {
    Biblioteca kernel("kernel32.dll");
    EXPECT_NE(kernel.simbolo("GetTickCount"), nullptr);
    EXPECT_EQ(kernel.simbolo("NaoExisteEssaFuncao"), nullptr);
    Biblioteca antiga(ClienteAntigo());
    EXPECT_NE(antiga.simbolo("isc_attach_database"), nullptr);
    EXPECT_EQ(antiga.simbolo("fb_get_master_interface"), nullptr);
    EXPECT_THROW(Biblioteca("nao-existe-melkora.dll"), std::runtime_error);
    EXPECT_EQ(nomeBibliotecaFirebird(), "fbclient.dll");
}

// No Firebird client can be had here: a missing client and a client older than Firebird 3 are
// connection errors that say so.
TEST(BibliotecaWindows, AMissingOrOldClientIsAClearConnectionError) {
    teste::PastaTemporaria pasta;
    {
        const std::string falta = arquivos::juntar(pasta.caminho(), "Sem Cliente\\fbclient.dll");
        VariavelAmbiente variavel("MELKORA_FBCLIENT", falta.c_str());
        EXPECT_TRUE(ErroAoConectar().starts_with(
            "[EIBClientError] Biblioteca cliente do Firebird não encontrada: " + falta + ": "))
            << ErroAoConectar();
    }
    {
        VariavelAmbiente variavel("MELKORA_FBCLIENT", nullptr);
        EXPECT_TRUE(ErroAoConectar().starts_with(
            "[EIBClientError] Biblioteca cliente do Firebird não encontrada: fbclient.dll: "))
            << ErroAoConectar();
    }
    const std::string velho =
        "não tem fb_get_master_interface (é preciso o cliente do "
        "Firebird 3 ou mais novo)";
    {
        const std::string antiga = arquivos::juntar(pasta.caminho(), "Cliente Antigo.dll");
        ASSERT_TRUE(arquivos::copiarArquivo(ClienteAntigo(), antiga));
        VariavelAmbiente variavel("MELKORA_FBCLIENT", antiga.c_str());
        EXPECT_EQ(ErroAoConectar(), "[EIBClientError] Biblioteca cliente do Firebird inválida: " +
                                        antiga + ": " + velho);
    }
    // The program's own folder comes first, by its full path.
    const std::string aoLado =
        arquivos::juntar(arquivos::pastaDe(arquivos::caminhoExecutavel()), "fbclient.dll");
    ASSERT_TRUE(arquivos::copiarArquivo(ClienteAntigo(), aoLado));
    {
        VariavelAmbiente variavel("MELKORA_FBCLIENT", nullptr);
        EXPECT_EQ(
            ErroAoConectar(),
            "[EIBClientError] Biblioteca cliente do Firebird inválida: fbclient.dll: " + velho);
    }
    // Released again: the file goes.
    EXPECT_TRUE(arquivos::apagarArquivo(aoLado));
}

// The start-up's connection step shows the reason and ends the program.
TEST(BibliotecaWindows, TheConnectionStepShowsTheReasonAndEnds) {
    VariavelAmbiente variavel("MELKORA_FBCLIENT", nullptr);
    teste::PlataformaFalsa p;
    app::Ambiente ambiente;
    ambiente.caminhoPrograma = arquivos::caminhoExecutavel();
    app::TfrmPrincipal frm(p.plataforma, ambiente);
    EXPECT_THROW(frm.ConectarBancoDados("servidor:C:\\Dados\\melkora.fdb"), ProgramaEncerrado);
    ASSERT_EQ(p.ui.mensagens.size(), 1u);
    EXPECT_TRUE(p.ui.mensagens[0].texto.starts_with(
        "O Sistema não conseguiu conectar com a base de dados.\rEIBClientError: Biblioteca "
        "cliente do Firebird não encontrada: fbclient.dll: "))
        << p.ui.mensagens[0].texto;
    EXPECT_EQ(p.ui.mensagens[0].titulo, "Aviso do Sistema");
    EXPECT_EQ(p.ui.mensagens[0].icone, Icone::Erro);
}

}  // namespace
}  // namespace melkora::platform
