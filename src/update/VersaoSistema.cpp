#include "app/UnPrincipal.h"
#include "common/FuncaoMelkora.h"
#include "common/Site.h"
#include "update/UnScript.h"

namespace melkora::app {

void TfrmPrincipal::VerificarVersaoSistema() {
    // Without a site there is no published version to compare with, and no finding.
    if (!common::SiteConfigurado(ambiente_.configuracoes)) {
        return;
    }
    const std::string versao = common::ObterVersaoErp(*IBD_BancoDados);
    if (update::VerificarVersaoErp(ambiente_, contextoAtualizacao, versao) == "DIFERENTE") {
        AdicionarMensagemSistema(
            "ATUALIZAÇÃO: Já está disponível uma nova versão do sistema melkora Zazivid. Faça a "
            "atualização assim que possível.");
    }
}

}  // namespace melkora::app
