/*
 * Opens and closes the connection to the ERP database. ConectarBancoDados returns only with a
 * connection: a failure is reduced to one text, logged with the elapsed time, shown to the user
 * and followed by ProgramaEncerrado. DesconectarBancoDados ends the Sessao that owns the
 * connection.
 */
#include "db/ConexaoBanco.h"

#include <chrono>

#include "db/ParametrosBanco.h"
#include "platform/Encerramento.h"
#include "platform/Registro.h"

namespace melkora::db {

std::unique_ptr<fb::Conexao> ConectarBancoDados(platform::Ui& ui, const std::string& stringConexao,
                                                const fb::ParametrosConexao& parametros) {
    std::unique_ptr<fb::Conexao> conexao;

    namespace registro = platform::registro;
    // Only the user name of parametros goes to the log; the password must stay out of it.
    registro::info("conectando a \"" + stringConexao + "\" como " + parametros.usuario);
    const auto inicio = std::chrono::steady_clock::now();
    // Filled by whichever handler runs, so the log line, message and throw below serve both.
    std::string falha;
    try {
        // A client library that does not load is a connection failure like any other.
        conexao = std::make_unique<fb::Conexao>(fb::carregarCliente());
        conexao->conectar(stringConexao, parametros);
        registro::info("conectado em " + registro::milissegundosDesde(inicio));
        return conexao;
    } catch (const fb::Erro& erro) {
        falha = erro.classe() + ": " + erro.what();
    } catch (const std::exception& erro) {
        falha = db::MotivoFalhaBanco(erro);
    }
    registro::erro("falha na conexão depois de " + registro::milissegundosDesde(inicio) + ": " +
                   falha);
    ui.mensagem("O Sistema não conseguiu conectar com a base de dados.\r" + falha,
                "Aviso do Sistema", platform::Icone::Erro);
    throw ProgramaEncerrado();
}

// The caller's pointer ends up null, which makes a second call harmless. The destructor run by
// reset() calls fechar again and finds nothing left to close.
void DesconectarBancoDados(std::unique_ptr<Sessao>& sessao) {
    if (sessao) {
        sessao->fechar();
    }
    sessao.reset();
}

}  // namespace melkora::db
