/*
 * Creates databases through the client library's classic API and feeds SQL scripts to an open
 * connection. criarBanco needs only a Cliente and detaches once the database exists, so running a
 * script on it takes a Conexao opened separately. A script is gathered line by line into
 * statements, and each one runs through its own Consulta, except a lone commit, which goes to the
 * connection's default transaction.
 */
#include "platform/firebird/Criacao.h"

#include <ibase.h>

#include <sstream>

#include "platform/firebird/BancoImpl.h"

namespace melkora::fb {

namespace {

constexpr int kTamanhoPagina = 8192;

}  // namespace

void criarBanco(Cliente& cliente, const std::string& nomeBanco,
                const ParametrosConexao& parametros) {
    const std::string nome = semControlesNasPontas(nomeBanco);
    Status status(cliente);
    if (cliente.createDatabase == nullptr) {
        throw erroCliente("Biblioteca cliente do Firebird inválida: " + cliente.arquivo() +
                          ": não tem isc_create_database");
    }
    Dpb dpb = dpbConexao(nome, parametros, cliente);
    dpb.inteiro(isc_dpb_page_size, kTamanhoPagina);
    dpb.inteiro(isc_dpb_sql_dialect, SQL_DIALECT_V6);
    // The API requires a zero handle on input; the call fills it in and the detach below consumes
    // it.
    isc_db_handle anexo = 0;
    cliente.createDatabase(status.get(), 0, nome.c_str(), &anexo, dpb.tamanho(), dpb.dados(), 0);
    status.verificar();
    cliente.detachDatabase(status.get(), &anexo);
    status.verificar();
}

namespace {

std::string semBrancosNasPontas(const std::string& texto) {
    return semControlesNasPontas(texto);
}

bool ehCommit(const std::string& comando) {
    std::string minusculo = comando;
    for (char& c : minusculo) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return minusculo == "commit";
}

void executarComando(Conexao& conexao, const std::string& texto) {
    const std::string comando = semBrancosNasPontas(texto);
    if (comando.empty()) {
        return;
    }
    if (ehCommit(comando)) {
        conexao.transacaoPadrao().commit();
        return;
    }
    Consulta consulta(conexao);
    consulta.sql(comando);
    consulta.executar();
}

}  // namespace

void executarScript(Conexao& conexao, const std::string& script) {
    std::istringstream entrada(script);
    std::string linha;
    std::string comando;
    while (std::getline(entrada, linha)) {
        // The trimmed copy only serves the tests; the untouched line is what gets appended, so
        // indentation inside a multi-line literal survives.
        const std::string limpa = semBrancosNasPontas(linha);
        if (limpa.rfind("--", 0) == 0) {
            continue;
        }
        if (!limpa.empty() && limpa.back() == ';') {
            // Only the last semicolon is cut, so "a; b;" reaches the server as the single text "a;
            // b".
            comando += linha.substr(0, linha.rfind(';'));
            executarComando(conexao, comando);
            comando.clear();
        } else {
            comando += linha + "\n";
        }
    }
    // Runs a last statement that has no closing semicolon; leftover blanks are dropped by
    // executarComando.
    executarComando(conexao, comando);
}

}  // namespace melkora::fb
