#pragma once

#include <filesystem>
#include <string>

#include "platform/firebird/Banco.h"

namespace melkora::teste {

// A fresh ERP database (sql/erp_schema.sql) in a temporary folder of its own, deleted with the
// object, also when the test fails.
// - Embutido: a plain path, opened by the embedded engine; no password.
// - Servidor: "127.0.0.1:" + path, created through the server as SYSDBA with the password from
//   MELKORA_TEST_FB_PASSWORD or /etc/firebird/3.0/SYSDBA.password. Without a password, or when
//   the server does not answer, the test is marked skipped: check
//   ::testing::Test::IsSkipped() right after constructing it. `servidor` names another server
//   ("127.0.0.1/3051") that knows the same password.
class BancoTeste {
public:
    enum class Modo { Embutido, Servidor };

    explicit BancoTeste(Modo modo = Modo::Embutido, const std::string& servidor = "127.0.0.1");
    ~BancoTeste();
    BancoTeste(const BancoTeste&) = delete;
    BancoTeste& operator=(const BancoTeste&) = delete;

    const std::string& nome() const { return nome_; }  // the connection string
    const std::filesystem::path& arquivo() const { return arquivo_; }
    const fb::ParametrosConexao& parametros() const { return parametros_; }

    // Run on a short-lived connection of their own, committed on return.
    void executar(const std::string& sql) const;
    void script(const std::string& texto) const;

    // The SYSDBA password of the local server, when known.
    static std::string senhaServidor();

private:
    struct Pasta {
        std::filesystem::path caminho;
        Pasta();
        ~Pasta();
        Pasta(const Pasta&) = delete;
        Pasta& operator=(const Pasta&) = delete;
    };

    Pasta pasta_;
    std::filesystem::path arquivo_;
    std::string nome_;
    fb::ParametrosConexao parametros_;
    bool disponivel_ = false;
};

}  // namespace melkora::teste
