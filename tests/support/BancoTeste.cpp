/*
 * Gives a test a fresh Firebird database, made by the embedded engine or through a server, and
 * loads the ERP schema into it. The constructor makes the temporary folder, creates the database
 * in it, sets disponivel_ and only then runs the schema. When the server cannot be used, the test
 * is marked skipped and disponivel_ stays false, which turns later SQL calls into no-ops. A static
 * object has by then settled the process's lock folder, before main.
 */
#include "support/BancoTeste.h"

#include <gtest/gtest.h>
#include <ibase.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/firebird/Criacao.h"

namespace melkora::teste {

namespace {

std::string lerArquivo(const std::filesystem::path& caminho) {
    std::ifstream arquivo(caminho, std::ios::binary);
    if (!arquivo) {
        throw std::runtime_error("não foi possível ler " + caminho.string());
    }
    std::ostringstream conteudo;
    // An empty file inserts nothing and sets failbit on the stream, but str() still returns an
    // empty string.
    conteudo << arquivo.rdbuf();
    return conteudo.str();
}

bool servidorNaoResponde(const fb::Erro& erro) {
    return erro.contem(isc_network_error) || erro.contem(isc_net_connect_err) ||
           erro.contem(isc_net_connect_listen_err);
}

// GTEST_SKIP() expands to a return with an expression, which a constructor may not contain, so it
// sits in a void function. It leaves only this function: the caller must return by itself.
void pular(const std::string& motivo) {
    GTEST_SKIP() << motivo;
}

// An embedded engine keeps its locks in FIREBIRD_LOCK, by default the folder of the machine's
// server. One that hangs or is killed mid-attach there leaves the server refusing every attach,
// so each test process gets a folder of its own, which the programs it starts inherit. No file
// is ever opened both ways: databases that the server opens are opened through it.
class PastaTravasPropria {
public:
    PastaTravasPropria() {
        // A folder already given, also one inherited from a parent test process, is kept. pasta_
        // then stays empty and the destructor deletes nothing.
        if (const char* dada = std::getenv("FIREBIRD_LOCK"); dada != nullptr && *dada != '\0') {
            return;
        }
        std::string modelo =
            (std::filesystem::temp_directory_path() / "melkora-fb-travas-XXXXXX").string();
        // mkdtemp overwrites the XXXXXX in place, so modelo holds the real name afterwards.
        if (mkdtemp(modelo.data()) != nullptr) {
            pasta_ = modelo;
            ::setenv("FIREBIRD_LOCK", pasta_.c_str(), 1);
        }
    }
    ~PastaTravasPropria() {
        if (!pasta_.empty()) {
            std::error_code ignorado;
            std::filesystem::remove_all(pasta_, ignorado);
        }
    }
    PastaTravasPropria(const PastaTravasPropria&) = delete;
    PastaTravasPropria& operator=(const PastaTravasPropria&) = delete;

private:
    std::string pasta_;
};

// Before main, so before any engine is loaded.
const PastaTravasPropria pastaTravasPropria;

}  // namespace

BancoTeste::Pasta::Pasta() {
    std::string modelo = (std::filesystem::temp_directory_path() / "melkora-fb-XXXXXX").string();
    if (mkdtemp(modelo.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    caminho = modelo;
}

BancoTeste::Pasta::~Pasta() {
    // With an error_code, remove_all reports a failed clean-up there instead of throwing out of
    // the destructor.
    std::error_code ignorado;
    std::filesystem::remove_all(caminho, ignorado);
}

std::string BancoTeste::senhaServidor() {
    if (const char* senha = std::getenv("MELKORA_TEST_FB_PASSWORD"); senha != nullptr && *senha) {
        return senha;
    }
    std::ifstream arquivo("/etc/firebird/3.0/SYSDBA.password");
    std::string linha;
    const std::string chave = "ISC_PASSWORD=";
    while (std::getline(arquivo, linha)) {
        if (linha.rfind(chave, 0) == 0) {
            std::string valor = linha.substr(chave.size());
            // A value in double quotes loses them: ISC_PASSWORD="abc" gives abc. The size test
            // keeps a lone quote from counting as both ends.
            if (valor.size() >= 2 && valor.front() == '"' && valor.back() == '"') {
                valor = valor.substr(1, valor.size() - 2);
            }
            return valor;
        }
    }
    return "";
}

BancoTeste::BancoTeste(Modo modo, const std::string& servidor)
    : arquivo_(pasta_.caminho / "ERP.FDB") {
    if (modo == Modo::Servidor) {
        parametros_ = {"SYSDBA", senhaServidor()};
        if (parametros_.senha.empty()) {
            pular("sem senha do SYSDBA para o servidor Firebird");
            return;
        }
        // The server runs as its own user and creates the file itself.
        std::filesystem::permissions(pasta_.caminho, std::filesystem::perms::all);
        nome_ = servidor + ":" + arquivo_.string();
        try {
            fb::criarBanco(*fb::carregarCliente(), nome_, parametros_);
        } catch (const fb::Erro& erro) {
            // Only the three network codes turn into a skip; another error is rethrown and fails
            // the test.
            if (!servidorNaoResponde(erro)) {
                throw;
            }
            pular(std::string("servidor Firebird não respondeu: ") + erro.what());
            return;
        }
    } else {
        parametros_ = {"sysdba", ""};
        nome_ = arquivo_.string();
        fb::criarBanco(*fb::carregarCliente(), nome_, parametros_);
    }
    // Must come before script(), which does nothing while the flag is false. If the schema fails,
    // the exception leaves the constructor and pasta_, already built, still removes the folder.
    disponivel_ = true;
    script(lerArquivo(std::filesystem::path(MELKORA_SOURCE_DIR) / "sql" / "erp_schema.sql"));
}

BancoTeste::~BancoTeste() = default;

void BancoTeste::executar(const std::string& sql) const {
    // After a skip there is no database to attach to, so the call returns quietly.
    if (!disponivel_) {
        return;
    }
    fb::Conexao conexao(fb::carregarCliente());
    conexao.conectar(nome_, parametros_);
    fb::Consulta consulta(conexao);
    consulta.sql(sql);
    consulta.executar();
}

void BancoTeste::script(const std::string& texto) const {
    if (!disponivel_) {
        return;
    }
    fb::Conexao conexao(fb::carregarCliente());
    conexao.conectar(nome_, parametros_);
    fb::executarScript(conexao, texto);
}

}  // namespace melkora::teste
