#include <stdexcept>

#include "app/UnPrincipal.h"
#include "app/UnSobre.h"
#include "platform/Arquivos.h"
#include "platform/HoraLocal.h"

namespace melkora::app {

void TfrmPrincipal::SobreomelkoraAssistente1Click() {
    const auto modificacao = platform::arquivos::dataModificacao(ambiente_.caminhoPrograma);
    if (!modificacao) {
        throw std::runtime_error("Não foi possível ler a data do arquivo " +
                                 ambiente_.caminhoPrograma);
    }
    plataforma_.ui.mostrarSobre(
        TextoVersao(platform::horaLocal(*modificacao), plataforma_.regional));
}

// The main window is never shown on this platform, so its "Minimizar" button cannot be
// reached; what remains of the button's effect is the tray icon with its menu on.
void TfrmPrincipal::BitBtn1Click() {
    plataforma_.ui.mostrarIconeBandeja();
    plataforma_.ui.ligarMenuBandeja(true);
}

}  // namespace melkora::app
