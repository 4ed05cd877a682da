#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/RelatorioVerificacao.h"
#include "config/Ambiente.h"

// The installation's self-check for the people who support the program: what the start-up
// would look at, looked at without changing anything (no file written but the log, no statement
// that writes, nothing downloaded kept, no update, no window).
namespace melkora::app {

// Runs every item in order, each also written to the log. `usuario` is the user id as the
// command line gave it; without one the user's items are left out. Never throws: what fails
// becomes an item.
RelatorioVerificacao VerificarInstalacao(const config::Ambiente& ambiente,
                                         const std::optional<std::string>& usuario);

// `--verificar [--json] [id]` as the entry answers it: the report on standard output, a bad
// option on standard error, both in the log. Returns the exit code.
int ResponderVerificacao(const config::Ambiente& ambiente,
                         const std::vector<std::string>& argumentos);

}  // namespace melkora::app
