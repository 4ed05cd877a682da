#pragma once

#include <string>

#include "checks/Aviso.h"
#include "platform/Shell.h"

namespace melkora::app {

// "melkoraAssistenteMSG.txt" in the program folder.
std::string CaminhoArquivoMensagens(const std::string& pastaPrograma);

// Saves the notice as the notice file, whole, in the code page the desktop's text viewer
// reads; opens it when a check added an entry.
void GravarMensagens(const checks::Aviso& aviso, const std::string& caminho,
                     platform::Shell& shell);

// Hands the notice file to the desktop when it exists.
void AbrirMensagens(const std::string& caminho, platform::Shell& shell);

}  // namespace melkora::app
