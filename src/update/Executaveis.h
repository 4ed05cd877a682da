#pragma once

#include <string>

#include "update/ContextoAtualizacao.h"

// The one-time upkeep that a marker INI beside the program asks for: a desktop launcher, and
// for the ERP's own executable the master folder's executables copied into the update folder.
namespace melkora::update {

void AtualizarExecutaveis(const ContextoAtualizacao& contexto);
// Writes the launcher "Novo " + short name on the desktop, pointing at the running program.
void CriarAtalhoNovo(const ContextoAtualizacao& contexto);
// The desktop folder, ending with "/".
std::string ObterPastaDesktop();
// Copies the executables of the marker's "pastamestre" that the update folder lacks; nothing when
// the marker names no master folder.
void CopiarExecutaveisMestre(const ContextoAtualizacao& contexto, const std::string& marcador);

// "Exec-" + the program's name with every ".exe" made ".ini" (".ini" added to a name without
// ".exe").
std::string NomeMarcador(const std::string& nomeAplicativo);
// The program's name without its ".exe".
std::string NomeCurto(const std::string& nomeAplicativo);

}  // namespace melkora::update
