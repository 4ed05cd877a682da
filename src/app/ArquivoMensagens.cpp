#include "app/ArquivoMensagens.h"

#include "config/NomesFixos.h"
#include "platform/Arquivos.h"
#include "platform/PaginaSistema.h"

namespace melkora::app {

namespace arquivos = platform::arquivos;

std::string CaminhoArquivoMensagens(const std::string& pastaPrograma) {
    return arquivos::juntar(pastaPrograma, config::kArquivoMensagens);
}

void GravarMensagens(const checks::Aviso& aviso, const std::string& caminho,
                     platform::Shell& shell) {
    arquivos::gravarArquivo(caminho, platform::texto::paraPaginaSistema(aviso.conteudo()));
    if (aviso.temEntradas()) {
        AbrirMensagens(caminho, shell);
    }
}

// The file is handed to the desktop whenever it exists: no process can bear the notice
// file's name, so a running-process guard would never hold it back.
void AbrirMensagens(const std::string& caminho, platform::Shell& shell) {
    if (arquivos::arquivoExiste(caminho)) {
        shell.abrir(caminho);
    }
}

}  // namespace melkora::app
