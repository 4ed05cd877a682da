#include "update/VersaoSistema.h"

#include "db/LeiturasErp.h"
#include "update/AutoAtualizacao.h"
#include "update/Site.h"

namespace melkora::update {

bool VerificarVersaoSistema(const config::Configuracoes& configuracoes,
                            const ContextoAtualizacao& contexto, PedidoVersaoErp* pedido,
                            fb::Conexao& conexao, const std::function<bool()>& desistir) {
    // Without a site there is no published version to compare with, and no finding.
    if (!SiteConfigurado(configuracoes)) {
        return false;
    }
    std::string resultado;
    if (pedido != nullptr && pedido->pedido() && !pedido->consumido()) {
        // Started with the program and given the version after the connection; what it missed
        // of its time counts as a failed fetch.
        resultado = VerificarVersaoErp(contexto, *pedido, desistir);
    } else {
        if (pedido != nullptr) {
            pedido->parar();  // the version could not be given to it: its probe is not needed
        }
        resultado = VerificarVersaoErp(configuracoes, contexto, db::ObterVersaoErp(conexao));
    }
    return resultado == "DIFERENTE";
}

}  // namespace melkora::update
