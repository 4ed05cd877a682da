#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/Ambiente.h"

// The installation's self-check for the people who support the program: what the start-up
// would look at, looked at without changing anything (no file written but the log, no statement
// that writes, nothing downloaded kept, no update, no window).
namespace melkora::app {

enum class EstadoItem { Ok, Aviso, Falha };

struct ItemVerificacao {
    std::string item;
    EstadoItem estado = EstadoItem::Ok;
    std::string detalhe;
};

struct RelatorioVerificacao {
    std::vector<ItemVerificacao> itens;

    // The worst state of the items (Ok when there is none).
    EstadoItem veredito() const;
    // The exit code: 0 all well, 1 something would stop the start-up, 2 warnings only.
    int codigo() const;
};

// Runs every item in order, each also written to the log. `usuario` is the user id as the
// command line gave it; without one the user's items are left out. Never throws: what fails
// becomes an item.
RelatorioVerificacao VerificarInstalacao(const config::Ambiente& ambiente,
                                         const std::optional<std::string>& usuario);

// One line per item ("OK", "AVISO" or "FALHA", the item's name, the detail), then the verdict.
std::string FormatarRelatorioTexto(const RelatorioVerificacao& relatorio);
// One JSON object and a line end:
// {"itens":[{"item":..,"estado":"ok|aviso|falha","detalhe":..},..],"veredito":..,"codigo":N}
std::string FormatarRelatorioJson(const RelatorioVerificacao& relatorio);

// `--verificar [--json] [id]` as the entry answers it: the report on standard output, a bad
// option on standard error, both in the log. Returns the exit code.
int ResponderVerificacao(const config::Ambiente& ambiente,
                         const std::vector<std::string>& argumentos);

// "ok", "aviso", "falha".
const char* NomeEstado(EstadoItem estado);

}  // namespace melkora::app
