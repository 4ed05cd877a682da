#include "app/UnPrincipal.h"
#include "db/ParametrosBanco.h"
#include "platform/Encerramento.h"
#include "platform/Registro.h"
#include "update/AutoAtualizacao.h"

#include <chrono>

namespace melkora::app {

void TfrmPrincipal::ConectarBancoDados(const std::string& stringConexao) {
    consultaPendenciasDepto_.reset();  // prepared on the connection that goes
    consultaAvisarPendenciasDepto_.reset();
    IBD_BancoDados = std::make_unique<fb::Conexao>();
    IBT_BancoDados = &IBD_BancoDados->transacaoPadrao();

    const fb::ParametrosConexao parametros = db::ParametrosBanco(ambiente_.configuracoes);

    namespace registro = platform::registro;
    registro::info("conectando a \"" + stringConexao + "\" como " + parametros.usuario);
    const auto inicio = std::chrono::steady_clock::now();
    std::string falha;
    try {
        IBD_BancoDados->conectar(stringConexao, parametros);
        registro::info("conectado em " + registro::milissegundosDesde(inicio));
        contextoAtualizacao =
            update::RegistrarContextoAtualizacao(ambiente_.caminhoPrograma, locainiServidor);
        return;
    } catch (const std::exception& erro) {
        falha = db::MotivoFalhaBanco(erro);
    }
    registro::erro("falha na conexão depois de " + registro::milissegundosDesde(inicio) + ": " +
                   falha);
    plataforma_.ui.mensagem("O Sistema não conseguiu conectar com a base de dados.\r" + falha,
                            "Aviso do Sistema", platform::Icone::Erro);
    throw ProgramaEncerrado();
}

void TfrmPrincipal::DesconectarBancoDados() {
    qryPesquisa.reset();
    consultaPendenciasDepto_.reset();
    consultaAvisarPendenciasDepto_.reset();
    if (IBD_BancoDados && IBD_BancoDados->conectado()) {
        IBD_BancoDados->fechar();
    }
    IBT_BancoDados = nullptr;
    IBD_BancoDados.reset();
}

}  // namespace melkora::app
