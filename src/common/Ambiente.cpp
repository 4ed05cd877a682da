/*
 * Both values are derived from caminhoPrograma on each call, so they follow it if it changes.
 */
#include "common/Ambiente.h"

#include "platform/Arquivos.h"

namespace melkora::app {

std::string Ambiente::pastaPrograma() const {
    return platform::arquivos::pastaDe(caminhoPrograma);
}

std::string Ambiente::nomeAplicativo() const {
    return platform::arquivos::nomeDe(caminhoPrograma);
}

}  // namespace melkora::app
