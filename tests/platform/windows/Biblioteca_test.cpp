#include "platform/Biblioteca.h"

#include <gtest/gtest.h>
#include <winsock2.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Arquivos.h"
#include "platform/Encerramento.h"
#include "platform/Variaveis.h"
#include "platform/firebird/Banco.h"
#include "platform/firebird/CodigosIsc.h"
#include "platform/firebird/Criacao.h"
#include "support/JanelaTeste.h"
#include "support/PastaTemporaria.h"
#include "support/PlataformaFalsa.h"
#include "support/VariavelAmbiente.h"

namespace melkora::platform {
namespace {

using teste::VariavelAmbiente;
namespace variaveis = platform::variaveis;

// A library that lacks most of the client's classic API, built beside the tests.
std::string ClienteAntigo() {
    return arquivos::juntar(arquivos::pastaDe(arquivos::caminhoExecutavel()),
                            "fbclient_antigo.dll");
}

// The error that a connection attempt raises, as "[class] message".
std::string ErroAoConectar() {
    try {
        fb::Conexao conexao(fb::carregarCliente());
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

std::string PastaTestes() {
    return arquivos::pastaDe(arquivos::caminhoExecutavel());
}

// This build's bitness.
constexpr int kBits = sizeof(void*) == 8 ? 64 : 32;

// The start of a PE file of the given machine (0x014C: 32-bit x86, 0x8664: x86-64), all that
// the bitness check reads.
std::string CabecalhoPe(std::uint16_t maquina) {
    std::string bytes(0x100, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[0x3C] = static_cast<char>(0x80);
    bytes.replace(0x80, 4, std::string("PE\0\0", 4));
    bytes[0x84] = static_cast<char>(maquina & 0xFF);
    bytes[0x85] = static_cast<char>(maquina >> 8);
    return bytes;
}

// A PE machine of the other bitness than this build's (0x014C: x86, 0x8664: x64).
constexpr std::uint16_t kMaquinaOutra = sizeof(void*) == 8 ? 0x014C : 0x8664;
const std::string kBitsOutra = sizeof(void*) == 8 ? "32" : "64";
const std::string kBitsEste = sizeof(void*) == 8 ? "64" : "32";

// Missing clients and libraries that are no usable client are connection errors that say so.
TEST(BibliotecaWindows, AMissingOrOldClientIsAClearConnectionError) {
    teste::PastaTemporaria pasta;
    {
        const std::string falta = arquivos::juntar(pasta.caminho(), "Sem Cliente\\fbclient.dll");
        VariavelAmbiente variavel("MELKORA_FBCLIENT", falta.c_str());
        EXPECT_TRUE(ErroAoConectar().starts_with(
            "[EIBClientError] Biblioteca cliente do Firebird não encontrada: " + falta + ": "))
            << ErroAoConectar();
    }
    VariavelAmbiente semCaminho("MELKORA_FBCLIENT", nullptr);
    // Neither name in the program's folder nor in the system's (never the current folder).
    EXPECT_TRUE(ErroAoConectar().starts_with(
        "[EIBClientError] Biblioteca cliente do Firebird não encontrada: fbclient.dll: "
        "fbclient.dll e gds32.dll não estão em " +
        PastaTestes() + " nem em "))
        << ErroAoConectar();
    const std::string incompleta = "não tem isc_detach_database";
    {
        const std::string antiga = arquivos::juntar(pasta.caminho(), "Cliente Antigo.dll");
        ASSERT_TRUE(arquivos::copiarArquivo(ClienteAntigo(), antiga));
        VariavelAmbiente variavel("MELKORA_FBCLIENT", antiga.c_str());
        EXPECT_EQ(ErroAoConectar(), "[EIBClientError] Biblioteca cliente do Firebird inválida: " +
                                        antiga + ": " + incompleta);
    }
    // In the program's folder, by full path: fbclient.dll, else gds32.dll; a file of the other
    // bitness or one that does not load is named with what is wrong with it, never "not found".
    struct Caso {
        std::string arquivo;
        std::string conteudo;
        std::string erro;
        bool inicio = false;  // the system's own reason follows
    };
    const std::string fbclient = arquivos::juntar(PastaTestes(), "fbclient.dll");
    const std::string gds32 = arquivos::juntar(PastaTestes(), "gds32.dll");
    const std::string antiga = arquivos::lerArquivo(ClienteAntigo()).value();
    const std::vector<Caso> casos = {
        {"fbclient.dll", antiga,
         "[EIBClientError] Biblioteca cliente do Firebird inválida: " + fbclient + ": " +
             incompleta},
        {"gds32.dll", antiga,
         "[EIBClientError] Biblioteca cliente do Firebird inválida: " + gds32 + ": " + incompleta},
        {"fbclient.dll", CabecalhoPe(kMaquinaOutra),
         "[EIBClientError] Biblioteca cliente do Firebird inutilizável: o cliente " + fbclient +
             " é de " + kBitsOutra + " bits e este programa de " + kBitsEste +
             " bits: use melkoraAssistente de " + kBitsOutra + " bits"},
        {"gds32.dll", CabecalhoPe(kMaquinaOutra),
         "[EIBClientError] Biblioteca cliente do Firebird inutilizável: o cliente " + gds32 +
             " é de " + kBitsOutra + " bits e este programa de " + kBitsEste +
             " bits: use melkoraAssistente de " + kBitsOutra + " bits"},
        {"gds32.dll", "isto não é uma biblioteca",
         "[EIBClientError] Biblioteca cliente do Firebird inutilizável: " + gds32 + ": ", true},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.arquivo + ": " + caso.erro);
        const std::string aoLado = arquivos::juntar(PastaTestes(), caso.arquivo);
        arquivos::gravarArquivo(aoLado, caso.conteudo);
        if (caso.inicio) {
            EXPECT_TRUE(ErroAoConectar().starts_with(caso.erro)) << ErroAoConectar();
        } else {
            EXPECT_EQ(ErroAoConectar(), caso.erro);
        }
        // Released again: the file goes.
        EXPECT_TRUE(arquivos::apagarArquivo(aoLado));
    }
}

// The checks of the test below, in the process that loads the forwarding client; the number of
// failures.
int ConferirClienteEncaminhado(const std::string& encaminhado, const std::string& senha,
                               const std::string& banco) {
    const std::string nome = "127.0.0.1:" + banco;
    VariavelAmbiente variavel("MELKORA_FBCLIENT", encaminhado.c_str());
    int falhas = 0;
    auto confere = [&](bool certo, const std::string& mensagem) {
        if (!certo) {
            std::fprintf(stderr, "%s\n", mensagem.c_str());
            ++falhas;
        }
    };
    try {
        const fb::ParametrosConexao parametros{"SYSDBA", senha};
        fb::criarBanco(*fb::carregarCliente(), nome, parametros);
        fb::Conexao conexao(fb::carregarCliente());
        conexao.conectar(nome, parametros);
        fb::Consulta usuario(conexao);
        usuario.sql("select current_user as u from rdb$database");
        usuario.abrir();
        confere(usuario.texto("u") == "SYSDBA", "user " + usuario.texto("u"));
        try {
            fb::Consulta consulta(conexao);
            consulta.sql("select nao_existe from rdb$database");
            consulta.abrir();
            confere(false, "no SQL error");
        } catch (const fb::Erro& erro) {
            const std::string texto = erro.what();
            confere(texto.starts_with("Dynamic SQL Error\n-SQL error code = -206\n-") &&
                        texto.find("NAO_EXISTE") != std::string::npos,
                    texto);
        }
        const fb::InformacoesCliente cliente = fb::informacoesCliente(*fb::carregarCliente());
        confere(cliente.arquivo.ends_with("cliente_encaminhado.dll") &&
                    cliente.versao.starts_with("WI-V") && cliente.bits == kBits,
                cliente.arquivo + " " + cliente.versao);
        usuario.fechar();
        conexao.fechar();
        try {
            fb::Conexao outra(fb::carregarCliente());
            outra.conectar(nome + ".nao", parametros);
            confere(false, "connected to a missing file");
        } catch (const fb::Erro& erro) {
            confere(std::string(erro.what())
                        .starts_with("I/O error during \"open\" operation for file \"" + banco +
                                     ".nao\"\n-Error while trying to open file\n-"),
                    erro.what());
        }
    } catch (const std::exception& erro) {
        confere(false, erro.what());
    }
    arquivos::apagarArquivo("Z:" + banco);
    return falhas;
}

// A real client behind a library that lacks fb_interpret and fb_cancel_operation, as those of
// Firebird 2.0 and older and InterBase's gds32.dll: the program attaches to the server through
// it and reports errors as the newer clients word them. The folder of a real fbclient.dll of the
// build's bitness comes in MELKORA_TESTE_FBCLIENT (scripts/testar-windows.sh), the server's
// password in MELKORA_TEST_FB_PASSWORD.
TEST(ClienteWindows, WithoutFbInterpretNorFbCancelOperationConnectsAndReportsErrors) {
    const auto origem = variaveis::ler("MELKORA_TESTE_FBCLIENT");
    const auto senha = variaveis::ler("MELKORA_TEST_FB_PASSWORD");
    if (!origem || origem->empty() || !senha || senha->empty()) {
        GTEST_SKIP() << "sem MELKORA_TESTE_FBCLIENT ou MELKORA_TEST_FB_PASSWORD";
    }
    teste::PastaTemporaria pasta;
    for (const std::string& nome : arquivos::listarArquivos(*origem)) {
        ASSERT_TRUE(arquivos::copiarArquivo(arquivos::juntar(*origem, nome),
                                            arquivos::juntar(pasta.caminho(), nome)));
    }
    const std::string encaminhado = arquivos::juntar(pasta.caminho(), "cliente_encaminhado.dll");
    ASSERT_TRUE(arquivos::copiarArquivo(arquivos::juntar(PastaTestes(), "cliente_encaminhado.dll"),
                                        encaminhado));
    // The server's own file name (it runs on Linux), reached here through drive Z:.
    const std::string banco = "/tmp/melkora-wine-" + std::to_string(::GetCurrentProcessId()) + "-" +
                              std::to_string(::GetTickCount64()) + ".fdb";
    // Once loaded, a client stays for the process: the checks run in a process of their own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(ConferirClienteEncaminhado(encaminhado, *senha, banco)),
                ::testing::ExitedWithCode(0), "");
}

// The start-up's connection step shows the reason and ends the program.
TEST(BibliotecaWindows, TheConnectionStepShowsTheReasonAndEnds) {
    VariavelAmbiente variavel("MELKORA_FBCLIENT", nullptr);
    teste::PlataformaFalsa p;
    config::Ambiente ambiente;
    ambiente.caminhoPrograma = arquivos::caminhoExecutavel();
    teste::JanelaTeste frm(p.plataforma, ambiente);
    EXPECT_THROW(frm.conectar("servidor:C:\\Dados\\melkora.fdb"), ProgramaEncerrado);
    ASSERT_EQ(p.ui.mensagens.size(), 1u);
    EXPECT_TRUE(p.ui.mensagens[0].texto.starts_with(
        "O Sistema não conseguiu conectar com a base de dados.\rEIBClientError: Biblioteca "
        "cliente do Firebird não encontrada: fbclient.dll: fbclient.dll e gds32.dll não estão "
        "em "))
        << p.ui.mensagens[0].texto;
    EXPECT_EQ(p.ui.mensagens[0].titulo, "Aviso do Sistema");
    EXPECT_EQ(p.ui.mensagens[0].icone, Icone::Erro);
}

// Asks the tests' server program (scripts/testar-windows.sh) to freeze its relay to the
// Firebird server: a plain GET to its control server, "127.0.0.1:port".
bool CongelarRele(const std::string& controle) {
    WSADATA dados{};
    ::WSAStartup(MAKEWORD(2, 2), &dados);
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    endereco.sin_port =
        htons(static_cast<u_short>(std::stoi(controle.substr(controle.rfind(':') + 1))));
    bool congelado = false;
    if (::connect(s, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) == 0) {
        const std::string pedido = "GET /congelar HTTP/1.0\r\nHost: " + controle + "\r\n\r\n";
        ::send(s, pedido.data(), static_cast<int>(pedido.size()), 0);
        char resposta[64] = {};
        congelado = ::recv(s, resposta, sizeof resposta - 1, 0) > 0 &&
                    std::string(resposta).find(" 200 ") != std::string::npos;
    }
    ::closesocket(s);
    ::WSACleanup();
    return congelado;
}

// The checks of the test below, in a process that loads the real client; failures.
int ConferirLimiteEspera(const std::string& cliente, const std::string& senha,
                         const std::string& banco, const std::string& rele,
                         const std::string& controle) {
    using namespace std::chrono;
    VariavelAmbiente variavel("MELKORA_FBCLIENT", cliente.c_str());
    int falhas = 0;
    auto confere = [&](bool certo, const std::string& mensagem) {
        if (!certo) {
            std::fprintf(stderr, "%s\n", mensagem.c_str());
            ++falhas;
        }
    };
    constexpr seconds kLimite{3};
    try {
        const fb::ParametrosConexao parametros{"SYSDBA", senha};
        fb::criarBanco(*fb::carregarCliente(), "127.0.0.1:" + banco, parametros);
        fb::Conexao conexao(fb::carregarCliente());
        conexao.conectar("127.0.0.1/" + rele + ":" + banco, parametros, kLimite);
        {
            fb::Consulta antes(conexao);
            antes.sql("select count(*) as n from rdb$relations");
            antes.abrir();
        }
        confere(CongelarRele(controle), "the relay did not freeze");
        const auto inicio = steady_clock::now();
        try {
            fb::Consulta consulta(conexao);
            consulta.sql("select count(*) as n from rdb$fields");
            consulta.abrir();
            confere(false, "the silent server answered");
        } catch (const fb::Erro& erro) {
            const auto decorrido = steady_clock::now() - inicio;
            confere(decorrido >= kLimite && decorrido < kLimite + seconds(5),
                    "failed after " +
                        std::to_string(duration_cast<milliseconds>(decorrido).count()) + " ms");
            confere(erro.contem(fb::codigos::kErroLeituraRede) ||
                        erro.contem(fb::codigos::kErroEscritaRede) ||
                        erro.contem(fb::codigos::kErroRede),
                    erro.what());
        }
        const auto fechamento = steady_clock::now();
        conexao.fechar();
        confere(steady_clock::now() - fechamento < seconds(2), "the close waited");
    } catch (const std::exception& erro) {
        confere(false, erro.what());
    }
    arquivos::apagarArquivo("Z:" + banco);
    return falhas;
}

// A server that stops answering while its link stays up: the watchdog aborts the attachment
// through the client's fb_cancel_operation, and the waiting call fails within the limit as a
// lost connection, under Wine as on Linux.
TEST(ClienteWindows, ACallOnAServerThatStoppedAnsweringFailsWithinTheLimit) {
    const auto origem = variaveis::ler("MELKORA_TESTE_FBCLIENT");
    const auto senha = variaveis::ler("MELKORA_TEST_FB_PASSWORD");
    const auto rele = variaveis::ler("MELKORA_TESTE_RELE_FIREBIRD");
    const auto controle = variaveis::ler("MELKORA_TESTE_CONGELAR_RELE");
    if (!origem || origem->empty() || !senha || senha->empty() || !rele || !controle) {
        GTEST_SKIP() << "sem cliente real, senha ou relé (scripts/testar-windows.sh)";
    }
    const std::string cliente = arquivos::juntar(*origem, "fbclient.dll");
    const std::string banco = "/tmp/melkora-wine-" + std::to_string(::GetCurrentProcessId()) +
                              "-limite-" + std::to_string(::GetTickCount64()) + ".fdb";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(ConferirLimiteEspera(cliente, *senha, banco, *rele, *controle)),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace melkora::platform
