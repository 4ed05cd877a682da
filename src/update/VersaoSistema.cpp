#include "app/UnPrincipal.h"
#include "common/FuncaoMelkora.h"
#include "update/UnScript.h"

namespace melkora::app {

void TfrmPrincipal::VerificarVersaoSistema() {
    const std::string versao = common::ObterVersaoErp(*IBD_BancoDados);
    if (update::VerificarVersaoErp(ambiente_, contextoAtualizacao, versao) == "DIFERENTE") {
        AdicionarMensagemSistema(
            "ATUALIZAÇÃO: Já está disponível uma nova versão do sistema melkora Zazivid. Faça a "
            "atualização assim que possível.");
    }
}

}  // namespace melkora::app
