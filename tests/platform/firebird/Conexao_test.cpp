#include <gtest/gtest.h>
#include <ibase.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/firebird/Banco.h"
#include "support/BancoTeste.h"

namespace melkora::fb {
namespace {

using teste::BancoTeste;

std::string textoUnico(Conexao& conexao, const std::string& sql, const std::string& campo) {
    Consulta consulta(conexao);
    consulta.sql(sql);
    consulta.abrir();
    return consulta.texto(campo);
}

TEST(Conexao, EmbeddedNeedsNoPasswordAndSendsTheUserName) {
    BancoTeste banco;
    Conexao conexao;
    conexao.conectar(banco.nome(), {"fulano", ""});
    EXPECT_TRUE(conexao.conectado());
    EXPECT_EQ(textoUnico(conexao, "select current_user as u from rdb$database", "u"), "FULANO");
}

// The engine inside the process keeps a small page cache: its pages stay resident for the run.
TEST(Conexao, EmbeddedCacheIsAClassicAttachments) {
    BancoTeste banco;
    Conexao conexao;
    conexao.conectar(banco.nome(), banco.parametros());
    Consulta consulta(conexao);
    consulta.sql("select mon$page_buffers as paginas from mon$database");
    consulta.abrir();
    EXPECT_EQ(consulta.inteiro("paginas"), 256);
}

TEST(Conexao, ServerAttachesOverTcpWithNoCharacterSet) {
    BancoTeste banco(BancoTeste::Modo::Servidor);
    if (::testing::Test::IsSkipped()) {
        return;
    }
    Conexao conexao;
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
}

TEST(Conexao, WrongPasswordOnTheServerFailsWithTheServersMessage) {
    BancoTeste banco(BancoTeste::Modo::Servidor);
    if (::testing::Test::IsSkipped()) {
        return;
    }
    for (const std::string senha : {"senha-errada", ""}) {
        SCOPED_TRACE(senha);
        Conexao conexao;
        try {
            conexao.conectar(banco.nome(), {"SYSDBA", senha});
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
    for (const std::string& nome :
         {" " + banco.nome() + " ", "\t\r\n" + banco.nome() + "\r\n", "\x01\x1f" + banco.nome()}) {
        SCOPED_TRACE(nome);
        Conexao conexao;
        conexao.conectar(nome, banco.parametros());
        EXPECT_TRUE(conexao.conectado());
    }
}

TEST(Conexao, ServerNameIsTrimmedToo) {
    BancoTeste banco(BancoTeste::Modo::Servidor);
    if (::testing::Test::IsSkipped()) {
        return;
    }
    Conexao conexao;
    conexao.conectar(" \r\n" + banco.nome() + "\t ", banco.parametros());
    EXPECT_TRUE(conexao.conectado());
}

TEST(Conexao, MissingFileFailsWithTheClientsFormattedMessage) {
    BancoTeste banco;  // only for its empty folder
    const std::string nome = (banco.arquivo().parent_path() / "NAO_EXISTE.FDB").string();
    Conexao conexao;
    try {
        conexao.conectar(nome, {"sysdba", ""});
        FAIL() << "connected to a missing file";
    } catch (const Erro& erro) {
        const std::string mensagem = erro.what();
        EXPECT_EQ(erro.classe(), "EIBInterBaseError");
        EXPECT_EQ(erro.codigoIsc(), isc_io_error);
        EXPECT_NE(mensagem.find(nome), std::string::npos) << mensagem;
        EXPECT_NE(mensagem.find('\n'), std::string::npos) << "one line per status entry";
        EXPECT_NE(mensagem.back(), '\n');
    }
    EXPECT_FALSE(conexao.conectado());
}

TEST(Conexao, EmptyNameAndUnreachableServerAreServerErrors) {
    for (const std::string nome : {" \r\n", "127.0.0.1/1:/tmp/X.FDB"}) {
        SCOPED_TRACE(nome);
        Conexao conexao;
        const auto inicio = std::chrono::steady_clock::now();
        try {
            conexao.conectar(nome, {"sysdba", "x"});
            FAIL() << "connected";
        } catch (const Erro& erro) {
            EXPECT_EQ(erro.classe(), "EIBInterBaseError");
            EXPECT_NE(erro.codigoIsc(), 0) << erro.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(5));
        EXPECT_FALSE(conexao.conectado());
    }
}

TEST(Conexao, CloseTwiceAndUseAfterClose) {
    BancoTeste banco;
    Conexao conexao;
    conexao.conectar(banco.nome(), banco.parametros());
    Consulta consulta(conexao);
    consulta.sql("select count(*) as qtde from sis_usuario");
    consulta.abrir();
    conexao.fechar();
    EXPECT_FALSE(conexao.conectado());
    conexao.fechar();
    EXPECT_FALSE(conexao.conectado());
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
    Conexao vitima;
    vitima.conectar(banco.nome(), banco.parametros());
    const std::string id =
        textoUnico(vitima, "select current_connection as id from rdb$database", "id");
    Consulta aberta(vitima);
    aberta.sql("select id_usuario from sis_usuario");
    aberta.abrir();  // holds the default transaction

    Conexao administrador;
    administrador.conectar(banco.nome(), banco.parametros());
    Consulta matar(administrador);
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

    const auto inicio = std::chrono::steady_clock::now();
    vitima.fechar();
    vitima.fechar();
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(5));
    EXPECT_FALSE(vitima.conectado());
}

// The library is loaded once per process: the death-test child is a fresh process that has not
// loaded it yet.
TEST(ClienteAusente, IsAnErrorWithAClearMessageAndNoCrash) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("MELKORA_FBCLIENT", "/nao/existe/libfbclient.so.2", 1);
            Conexao conexao;
            try {
                conexao.conectar("/tmp/qualquer.fdb", {"sysdba", ""});
            } catch (const Erro& erro) {
                std::fprintf(stderr, "[%s] %s\n", erro.classe().c_str(), erro.what());
                // The next attempt loads the right library.
                unsetenv("MELKORA_FBCLIENT");
                BancoTeste banco;
                Conexao outra;
                outra.conectar(banco.nome(), banco.parametros());
                std::exit(outra.conectado() ? 0 : 2);
            }
            std::exit(1);
        },
        ::testing::ExitedWithCode(0),
        "\\[EIBClientError\\] Biblioteca cliente do Firebird não encontrada: "
        "/nao/existe/libfbclient.so.2: .*No such file");
}

}  // namespace
}  // namespace melkora::fb
