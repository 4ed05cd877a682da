#include "app/UnPrincipal.h"
#include "db/LeiturasErp.h"
#include "update/AutoAtualizacao.h"
#include "update/Site.h"

namespace melkora::app {

void TfrmPrincipal::VerificarVersaoSistema() {
    // Without a site there is no published version to compare with, and no finding.
    if (!update::SiteConfigurado(ambiente_.configuracoes)) {
        return;
    }
    std::string resultado;
    if (pedidoVersao_ && !pedidoVersao_->consumido()) {
        // Started right after the connection; what it missed of its time counts as a failed
        // fetch. The request stays owned here until the window goes.
        resultado = update::VerificarVersaoErp(contextoAtualizacao, *pedidoVersao_, [this] {
            return plataforma_.ui.encerramentoPedido();
        });
        VerificarEncerramento();
    } else {
        const std::string versao = db::ObterVersaoErp(*IBD_BancoDados);
        resultado = update::VerificarVersaoErp(ambiente_, contextoAtualizacao, versao);
    }
    if (resultado == "DIFERENTE") {
        AdicionarMensagemSistema(
            "ATUALIZAÇÃO: Já está disponível uma nova versão do sistema melkora Zazivid. Faça a "
            "atualização assim que possível.");
    }
}

}  // namespace melkora::app
