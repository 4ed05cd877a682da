#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "checks/Aviso.h"
#include "db/Sessao.h"

namespace melkora::checks {

// The recorded set of pending operations: its text stays the ids joined by ";", but ids are
// compared whole (12 is new while 123 is recorded). Building it and each test are linear.
class OperacoesRegistradas {
public:
    explicit OperacoesRegistradas(std::string& lista);

    // Appends ";" + id to the text when the id is not recorded yet; true then.
    bool registrarSeNova(const std::string& id);

private:
    std::string& lista_;
    std::unordered_set<std::string> ids_;
};

// What the department routines keep from the start-up to the watch's ticks.
struct EstadoPendenciasDepto {
    std::string operacoes;     // the recorded pending operations, ids joined by ";"
    bool registradas = false;  // VerificarPendenciasDepto ran to its end
    std::int32_t novas = 0;    // new operations found by the last tick
    // The three lines of the window (and of the start-up's entry).
    std::string mensagem1;
    std::string mensagem2;
    std::string mensagem3;
};

// The department query for a comma list of departments.
std::string SqlPendenciasDepto(const std::string& departamentos);

// Records the pending operations of the user's departments when the user wants to be warned;
// with a notice, also adds the three-item entry when something is pending.
void VerificarPendenciasDepto(db::Sessao& sessao, EstadoPendenciasDepto& estado, Aviso* aviso);

// The watch's department query: records and counts the operations that are new since the
// last time; when there are any, fills the window's three lines and returns true.
bool ProcurarNovasPendenciasDepto(db::Sessao& sessao, EstadoPendenciasDepto& estado);

// The window's text from its three lines.
std::string TextoJanelaPendenciasDepto(const EstadoPendenciasDepto& estado);

}  // namespace melkora::checks
