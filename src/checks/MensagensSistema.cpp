/*
 * Entries read like "3)text"; the counter advances after use, so numbers run on without gaps.
 */
#include "app/UnPrincipal.h"

namespace melkora::app {

void TfrmPrincipal::AdicionarMensagemSistema(const std::string& texto) {
    it_sMensagensSistema.push_back(std::to_string(it_iNumeroMensagemSistema) + ")" + texto);
    ++it_iNumeroMensagemSistema;
}

}  // namespace melkora::app
