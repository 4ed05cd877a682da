/*
 * Asks the database's monitoring table whether another connection comes from the guard program,
 * and adds a numbered warning to the notice when none does.
 */
#include "checks/ConectadoServidor.h"

#include "checks/ConsultaTrabalho.h"

namespace melkora::checks {

void VerificarConectadoServidor(db::Sessao& sessao, Aviso& aviso) {
    ConsultaTrabalho consulta(sessao);
    // The leading % lets a full path match. count(*) yields one row even with no match, so the
    // zero can be read directly.
    const auto& guardas =
        consulta.abrir(std::string(" select count(*) as qtde from mon$attachments where "
                                   "mon$attachment_id <> current_connection and "
                                   "mon$remote_process like ") +
                       "'%melkoraConectado.exe%'");
    if (guardas.inteiro("qtde") == 0) {
        aviso.AdicionarMensagemSistema(
            std::string("AVISO DE SEGURANÇA: O aplicativo melkoraConectado não está ativo no "
                        "servidor e isso pode comprometer a segurança contra Ransomware.") +
            " Informe imediatamente ao suporte da melkora.");
    }
}

}  // namespace melkora::checks
