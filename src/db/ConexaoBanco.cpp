#include "app/UnPrincipal.h"
#include "common/Encerramento.h"
#include "update/UnScript.h"

namespace melkora::app {

void TfrmPrincipal::ConectarBancoDados(const std::string& stringConexao) {
    IBD_BancoDados = std::make_unique<fb::Conexao>();
    IBT_BancoDados = &IBD_BancoDados->transacaoPadrao();

    fb::ParametrosConexao parametros;
    parametros.usuario = ambiente_.configuracoes.usuarioBanco;
    parametros.senha = ambiente_.configuracoes.senhaBanco;

    std::string falha;
    try {
        IBD_BancoDados->conectar(stringConexao, parametros);
        contextoAtualizacao = update::RegistrarContextoAtualizacao(ambiente_, locainiServidor);
        return;
    } catch (const fb::Erro& erro) {
        falha = erro.classe() + ": " + erro.what();
    } catch (const std::exception& erro) {
        falha = std::string("Exception: ") + erro.what();
    }
    plataforma_.ui.mensagem("O Sistema não conseguiu conectar com a base de dados.\r" + falha,
                            "Aviso do Sistema", platform::Icone::Erro);
    throw ProgramaEncerrado();
}

void TfrmPrincipal::DesconectarBancoDados() {
    qryPesquisa.reset();
    if (IBD_BancoDados && IBD_BancoDados->conectado()) {
        IBD_BancoDados->fechar();
    }
    IBT_BancoDados = nullptr;
    IBD_BancoDados.reset();
}

}  // namespace melkora::app
