/*
 * Checks the life of a database connection with a real Firebird client: attaching in process or
 * over TCP, the errors a failed attach gives, closing, and clients that are absent or lack newer
 * functions. BancoTeste supplies the database, its name and the login parameters; Conexao attaches
 * through the client handed to it, and Consulta reads monitoring tables to show what the attach
 * really asked for. Failures arrive as Erro, told apart by class and ISC code. The last two tests
 * run in child processes and report through the exit code and stderr.
 */
#include <gtest/gtest.h>
#include <ibase.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/Biblioteca.h"
#include "platform/firebird/Banco.h"
#include "platform/firebird/Cliente.h"
#include "support/BancoTeste.h"

namespace melkora::fb {
namespace {

using teste::BancoTeste;

// Reads the first row only; a query that finds no row gives an empty string, not an error.
std::string textoUnico(Conexao& conexao, const std::string& sql, const std::string& campo) {
    Consulta consulta(conexao);
    consulta.sql(sql);
    consulta.abrir();
    return consulta.texto(campo);
}

TEST(Conexao, EmbeddedNeedsNoPasswordAndSendsTheUserName) {
    BancoTeste banco;
    Conexao conexao(carregarCliente());
    EXPECT_FALSE(conexao.remota());
    conexao.conectar(banco.nome(), {"fulano", ""});
    EXPECT_TRUE(conexao.conectado());
    EXPECT_FALSE(conexao.remota());
    // Firebird folds an unquoted user name to upper case, so "fulano" comes back as "FULANO". It
    // shows that the name is sent along even when the password is empty.
    EXPECT_EQ(textoUnico(conexao, "select current_user as u from rdb$database", "u"), "FULANO");
}

// The engine inside the process keeps a small page cache: its pages stay resident for the run.
TEST(Conexao, EmbeddedCacheIsAClassicAttachments) {
    BancoTeste banco;
    Conexao conexao(carregarCliente());
    conexao.conectar(banco.nome(), banco.parametros());
    Consulta consulta(conexao);
    consulta.sql("select mon$page_buffers as paginas from mon$database");
    consulta.abrir();
    EXPECT_EQ(consulta.inteiro("paginas"), 256);
}

TEST(Conexao, ServerAttachesOverTcpWithNoCharacterSet) {
    BancoTeste banco(BancoTeste::Modo::Servidor);
    // A skip raised while BancoTeste is being built returns only from the function that raised it,
    // not from the test. Without this check the body would go on and try to attach to a server
    // that was not set up.
    if (::testing::Test::IsSkipped()) {
        return;
    }
    Conexao conexao(carregarCliente());
    conexao.conectar(banco.nome(), banco.parametros());
    const std::string sql =
        "select mon$remote_protocol as protocolo, mon$character_set_id as cs, mon$user as u "
        "from mon$attachments where mon$attachment_id = current_connection";
    Consulta consulta(conexao);
    consulta.sql(sql);
    consulta.abrir();
    EXPECT_EQ(consulta.texto("protocolo").substr(0, 4), "TCPv");
    EXPECT_EQ(consulta.inteiro("cs"), 0);  // NONE: text comes as stored
    EXPECT_EQ(consulta.texto("u").substr(0, 6), "SYSDBA");
    EXPECT_TRUE(conexao.remota());
    conexao.fechar();
    EXPECT_FALSE(conexao.remota());
}

TEST(Conexao, WrongPasswordOnTheServerFailsWithTheServersMessage) {
    BancoTeste banco(BancoTeste::Modo::Servidor);
    if (::testing::Test::IsSkipped()) {
        return;
    }
    // The empty password is a case of its own: embedded access accepts it, but the server must
    // refuse it with the same login error as a wrong one.
    for (const std::string senha : {"senha-errada", ""}) {
        SCOPED_TRACE(senha);
        Conexao conexao(carregarCliente());
        try {
            conexao.conectar(banco.nome(), {"SYSDBA", senha});
            // FAIL records the failure and returns from the test without throwing, so the handler
            // below cannot swallow it.
            FAIL() << "connected with a wrong password";
        } catch (const Erro& erro) {
            EXPECT_EQ(erro.classe(), "EIBInterBaseError");
            EXPECT_EQ(erro.codigoIsc(), isc_login);
            EXPECT_NE(std::string(erro.what()).find("password"), std::string::npos) << erro.what();
        }
        EXPECT_FALSE(conexao.conectado());
    }
}

TEST(Conexao, NameIsTrimmedOfBlanksAndControlCharacters) {
    BancoTeste banco;
    // Blanks, tabs, line ends and other control characters such as 0x01 and 0x1F must go from the
    // ends of the name, or the attach would look for a file with another name.
    for (const std::string& nome :
         {" " + banco.nome() + " ", "\t\r\n" + banco.nome() + "\r\n", "\x01\x1f" + banco.nome()}) {
        SCOPED_TRACE(nome);
        Conexao conexao(carregarCliente());
        conexao.conectar(nome, banco.parametros());
        EXPECT_TRUE(conexao.conectado());
    }
}

TEST(Conexao, ServerNameIsTrimmedToo) {
    BancoTeste banco(BancoTeste::Modo::Servidor);
    if (::testing::Test::IsSkipped()) {
        return;
    }
    Conexao conexao(carregarCliente());
    conexao.conectar(" \r\n" + banco.nome() + "\t ", banco.parametros());
    EXPECT_TRUE(conexao.conectado());
}

TEST(Conexao, MissingFileFailsWithTheClientsFormattedMessage) {
    BancoTeste banco;  // only for its empty folder
    // The folder exists and only the file is missing, so the error comes from opening the file and
    // not from a bad path.
    const std::string nome = (banco.arquivo().parent_path() / "NAO_EXISTE.FDB").string();
    Conexao conexao(carregarCliente());
    try {
        conexao.conectar(nome, {"sysdba", ""});
        FAIL() << "connected to a missing file";
    } catch (const Erro& erro) {
        const std::string mensagem = erro.what();
        EXPECT_EQ(erro.classe(), "EIBInterBaseError");
        EXPECT_EQ(erro.codigoIsc(), isc_io_error);
        EXPECT_NE(mensagem.find(nome), std::string::npos) << mensagem;
        // One line per status entry, each after the first led by "-", as the client formats it.
        EXPECT_NE(mensagem.find("\n-Error while trying to open file\n-"), std::string::npos)
            << mensagem;
        // Line breaks separate the entries; the last entry is not followed by one.
        EXPECT_NE(mensagem.back(), '\n');
    }
    EXPECT_FALSE(conexao.conectado());
}

TEST(Conexao, EmptyNameAndUnreachableServerAreServerErrors) {
    // Trimming leaves nothing of the first name; the second asks for port 1 on this machine, where
    // no database server is expected. Both must fail with an ISC code from the client library, not
    // with an error of the EIBClientError class.
    for (const std::string nome : {" \r\n", "127.0.0.1/1:/tmp/X.FDB"}) {
        SCOPED_TRACE(nome);
        Conexao conexao(carregarCliente());
        const auto inicio = std::chrono::steady_clock::now();
        try {
            conexao.conectar(nome, {"sysdba", "x"});
            FAIL() << "connected";
        } catch (const Erro& erro) {
            EXPECT_EQ(erro.classe(), "EIBInterBaseError");
            EXPECT_NE(erro.codigoIsc(), 0) << erro.what();
        }
        // An attach that cannot succeed must fail quickly instead of sitting out a long connection
        // timeout.
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(5));
        EXPECT_FALSE(conexao.conectado());
    }
}

TEST(Conexao, CloseTwiceAndUseAfterClose) {
    BancoTeste banco;
    Conexao conexao(carregarCliente());
    conexao.conectar(banco.nome(), banco.parametros());
    // The query is still open when its connection closes and outlives that close. Opening it again
    // must raise a client error instead of using handles that are gone.
    Consulta consulta(conexao);
    consulta.sql("select count(*) as qtde from sis_usuario");
    consulta.abrir();
    conexao.fechar();
    EXPECT_FALSE(conexao.conectado());
    conexao.fechar();
    EXPECT_FALSE(conexao.conectado());
    // The open query had a transaction running; closing the connection has to end it as well, and
    // the second close must find nothing left to do.
    EXPECT_FALSE(conexao.transacaoPadrao().ativa());
    try {
        consulta.abrir();
        FAIL() << "query ran on a closed connection";
    } catch (const Erro& erro) {
        EXPECT_EQ(erro.classe(), "EIBClientError");
    }
}

TEST(Conexao, CloseAfterTheServerKilledTheAttachmentReturnsPromptly) {
    BancoTeste banco(BancoTeste::Modo::Servidor);
    if (::testing::Test::IsSkipped()) {
        return;
    }
    Conexao vitima(carregarCliente());
    vitima.conectar(banco.nome(), banco.parametros());
    const std::string id =
        textoUnico(vitima, "select current_connection as id from rdb$database", "id");
    // Leaves a cursor and a transaction open on the attachment about to be killed, so that closing
    // has both to release when the server no longer knows them.
    Consulta aberta(vitima);
    aberta.sql("select id_usuario from sis_usuario");
    aberta.abrir();  // holds the default transaction

    Conexao administrador(carregarCliente());
    administrador.conectar(banco.nome(), banco.parametros());
    Consulta matar(administrador);
    // Deleting its row from mon$attachments is how Firebird ends another attachment; this needs a
    // second connection with the rights to do so.
    matar.sql("delete from mon$attachments where mon$attachment_id = " + id);
    matar.executar();
    matar.fechar();

    Consulta depois(vitima);
    depois.sql("select count(*) as qtde from sis_usuario");
    try {
        depois.abrir();
        FAIL() << "the killed attachment still answered";
    } catch (const Erro& erro) {
        EXPECT_EQ(erro.classe(), "EIBInterBaseError");
        EXPECT_TRUE(erro.contem(isc_att_shutdown)) << erro.what();
    }

    // The time covers both calls: neither the cleanup on the dead attachment nor the repeated
    // close may wait for an answer that will not come.
    const auto inicio = std::chrono::steady_clock::now();
    vitima.fechar();
    vitima.fechar();
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(5));
    EXPECT_FALSE(vitima.conectado());
}

// The library is loaded once per process: the death-test child is a fresh process that has not
// loaded it yet.
TEST(ClienteAusente, IsAnErrorWithAClearMessageAndNoCrash) {
    // The threadsafe style runs the test binary again for the child. A plain fork would inherit a
    // library that earlier tests had already loaded, and the bad path would never be tried.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("MELKORA_FBCLIENT", "/nao/existe/libfbclient.so.2", 1);
            try {
                Conexao conexao(carregarCliente());
                conexao.conectar("/tmp/qualquer.fdb", {"sysdba", ""});
            } catch (const Erro& erro) {
                // The pattern given to EXPECT_EXIT is matched against the child's stderr, so the
                // class and the message have to be printed here.
                std::fprintf(stderr, "[%s] %s\n", erro.classe().c_str(), erro.what());
                // The next attempt loads the right library.
                unsetenv("MELKORA_FBCLIENT");
                BancoTeste banco;
                Conexao outra(carregarCliente());
                outra.conectar(banco.nome(), banco.parametros());
                // The exit code tells the outcomes apart: 0 when the second attempt connects, 2
                // when it does not, and 1, further down, when the bad path raised no error at all.
                std::exit(outra.conectado() ? 0 : 2);
            }
            std::exit(1);
        },
        ::testing::ExitedWithCode(0),
        "\\[EIBClientError\\] Biblioteca cliente do Firebird não encontrada: "
        "/nao/existe/libfbclient.so.2: .*No such file");
}

// A client older than fb_interpret, fb_cancel_operation and the version functions (Firebird
// 1.5 and InterBase clients have none of them): the layer connects through it, formats its
// errors as a newer client does, and leaves out the connection item only Firebird 3 knows.
TEST(ClienteAntigo, WithoutTheNewerFunctionsConnectsAndReportsErrors) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto biblioteca = std::make_shared<platform::Biblioteca>(caminhoBibliotecaCliente());
            auto antigo =
                std::make_shared<Cliente>("antigo", [biblioteca](const char* nome) -> void* {
                    // Stands in for an old client: these names resolve to null, as they would in a
                    // library that lacks them, and the others go to the real one. The lambda holds
                    // a shared pointer to the library, which keeps it loaded for as long as the
                    // lambda lives.
                    for (std::string_view ausente :
                         {"fb_interpret", "fb_cancel_operation", "fb_get_master_interface",
                          "isc_get_client_major_version", "isc_get_client_version"}) {
                        if (ausente == nome) {
                            return nullptr;
                        }
                    }
                    return biblioteca->simbolo(nome);
                });
            int falhas = 0;
            auto confere = [&](bool certo, const std::string& mensagem) {
                // Test failures recorded in a child process do not reach the parent. They are
                // counted here instead, printed for diagnosis, and the count becomes the exit
                // code, which the parent requires to be 0.
                if (!certo) {
                    std::fprintf(stderr, "%s\n", mensagem.c_str());
                    ++falhas;
                }
            };
            BancoTeste banco;
            Conexao conexao(antigo);
            conexao.conectar(banco.nome(), banco.parametros());
            const std::string paginas =
                textoUnico(conexao, "select mon$page_buffers as p from mon$database", "p");
            confere(paginas != "256", "page cache item sent: " + paginas);
            try {
                Consulta consulta(conexao);
                consulta.sql("select nao_existe from sis_usuario");
                consulta.abrir();
                confere(false, "no SQL error");
            } catch (const Erro& erro) {
                const std::string texto = erro.what();
                // The code compared is the first entry's, while the unknown column shows up only
                // in later entries, so both the code and the text are checked.
                confere(erro.codigoIsc() == isc_dsql_error &&
                            texto.starts_with("Dynamic SQL Error\n-SQL error code = -206\n-") &&
                            texto.find("NAO_EXISTE") != std::string::npos,
                        texto);
            }
            const std::string falta = (banco.arquivo().parent_path() / "NAO_EXISTE.FDB").string();
            try {
                Conexao outra(antigo);
                outra.conectar(falta, {"sysdba", ""});
                confere(false, "connected to a missing file");
            } catch (const Erro& erro) {
                // The whole text is compared: three entries, a "-" before the second and the
                // third, and no line break at the end. That is the same layout
                // MissingFileFailsWithTheClientsFormattedMessage expects with fb_interpret
                // present.
                confere(std::string(erro.what()) ==
                            "I/O error during \"open\" operation for file \"" + falta +
                                "\"\n-Error while trying to open file\n-No such file or "
                                "directory",
                        erro.what());
            }
            std::exit(falhas);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace melkora::fb
