#pragma once

#include <string>

#include "common/Ambiente.h"
#include "platform/Plataforma.h"
#include "platform/firebird/Banco.h"

namespace melkora::update {

// Records the update context once, right after the connection opened.
void RegistrarContextoAtualizacao(const app::Ambiente& ambiente,
                                  const std::string& locainiServidor);

// Keeps the assistant current; returns, or ends the program (ProgramaEncerrado or the process).
void AtualizarAssistente(platform::Plataforma& plataforma, const app::Ambiente& ambiente,
                         fb::Conexao& conexao, int modo);

}  // namespace melkora::update
