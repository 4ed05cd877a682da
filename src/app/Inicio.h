#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/Ambiente.h"
#include "platform/Registro.h"

namespace melkora::app {

// Where and how the program runs: its file, the command line and its settings.
config::Ambiente MontarAmbiente(const std::string& caminhoPrograma,
                                std::vector<std::string> argumentos);

// Opens the run's log where the settings say, at their level, and writes the first line
// (version, program, command line).
std::unique_ptr<platform::registro::Arquivo> AbrirRegistro(const config::Ambiente& ambiente);

}  // namespace melkora::app
