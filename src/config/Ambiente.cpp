/*
 * Derives the program's folder and file name from caminhoPrograma at each call, so neither can
 * disagree with the stored path.
 */
#include "config/Ambiente.h"

#include "platform/Arquivos.h"

namespace melkora::config {

std::string Ambiente::pastaPrograma() const {
    return platform::arquivos::pastaDe(caminhoPrograma);
}

std::string Ambiente::nomeAplicativo() const {
    return platform::arquivos::nomeDe(caminhoPrograma);
}

}  // namespace melkora::config
