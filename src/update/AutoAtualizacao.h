#pragma once

#include <string>
#include <vector>

#include "config/Configuracoes.h"
#include "platform/Plataforma.h"
#include "platform/Regional.h"
#include "platform/firebird/Banco.h"
#include "update/ContextoAtualizacao.h"

namespace melkora::update {

// The update context of this run, from the program's path and the server INI's path. The
// update folder is "Update" beside the folder that holds the server INI.
ContextoAtualizacao RegistrarContextoAtualizacao(const std::string& caminhoPrograma,
                                                 const std::string& locainiServidor);

// True when the developer marker is in the program's folder: the self-update does not run.
bool MarcadorDepuracaoPresente(const std::string& pastaAplicativo);
// The updater and the program's copy in the update folder (names found ignoring letter case).
std::string CaminhoAtualizador(const ContextoAtualizacao& contexto);
std::string CaminhoCopiaPrograma(const ContextoAtualizacao& contexto);
// True when the program's copy in the update folder has the running program's time, as
// DataArquivoTexto gives it: no update is due.
bool CopiaEmDia(const platform::Regional& regional, const ContextoAtualizacao& contexto);
// Whether a downloaded updater could pass this system's signature check at all: with the
// system's own check, a signers setting that lists nothing or a valid thumbprint; elsewhere a
// valid key.
bool AlgumAtualizadorAceito(const config::Configuracoes& configuracoes);

// Keeps the assistant current: returns when no update is due (or the developer marker is
// there); otherwise shows its message and throws ProgramaEncerrado, or hands over to the
// updater and ends the process with code 0. Modes other than 1 stop before the copy check.
void AtualizarAssistente(platform::Plataforma& plataforma,
                         const config::Configuracoes& configuracoes,
                         const ContextoAtualizacao& contexto, fb::Conexao& conexao, int modo);

// Fetches the missing updater from the site into the update folder and gives it its name once
// its signature verifies; otherwise deletes it, shows the download message and throws
// ProgramaEncerrado.
void BaixarAtualizador(platform::Plataforma& plataforma, const config::Configuracoes& configuracoes,
                       const ContextoAtualizacao& contexto);

// The file's modification time in local time, cut to two seconds, as short date + " " + long
// time (the time left out at midnight); empty when the file cannot be read.
std::string DataArquivoTexto(const platform::Regional& regional, const std::string& caminho);

// The updater's parameter text: "@F1 @M<update folder> @E<program folder> @A<program file>".
std::string ParametrosAtualizador(const ContextoAtualizacao& contexto);
// The text split at blanks (runs of blanks count as one), as a command line without quotes
// is split.
std::vector<std::string> DividirEmBrancos(const std::string& texto);

// The ".ERP" file named after the version, under the site's base address; the version is
// percent-encoded as one path segment.
std::string UrlVersaoErp(const std::string& enderecoSite, const std::string& versao);

// "IGUAL" when the site serves the ".ERP" file named after the version, else "DIFERENTE" (also
// with no site configured, when nothing is asked). Throws when the temporary file cannot be
// created in the update folder.
std::string VerificarVersaoErp(const config::Configuracoes& configuracoes,
                               const ContextoAtualizacao& contexto, const std::string& versao);

}  // namespace melkora::update
