#pragma once

#include <string>
#include <vector>

// The self-check's report: its items, its verdict and the two forms it is written in.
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

// One line per item ("OK", "AVISO" or "FALHA", the item's name, the detail), then the verdict.
std::string FormatarRelatorioTexto(const RelatorioVerificacao& relatorio);
// One JSON object and a line end:
// {"itens":[{"item":..,"estado":"ok|aviso|falha","detalhe":..},..],"veredito":..,"codigo":N}
std::string FormatarRelatorioJson(const RelatorioVerificacao& relatorio);

// "ok", "aviso", "falha".
const char* NomeEstado(EstadoItem estado);

}  // namespace melkora::app
