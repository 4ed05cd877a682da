#pragma once

#include <string>

#include "db/Sessao.h"

namespace melkora::checks {

// The working query of one check: created on the session's connection and default
// transaction, released when the check leaves, also on error.
class ConsultaTrabalho {
public:
    explicit ConsultaTrabalho(db::Sessao& sessao);
    ~ConsultaTrabalho();
    ConsultaTrabalho(const ConsultaTrabalho&) = delete;
    ConsultaTrabalho& operator=(const ConsultaTrabalho&) = delete;

    // Records `sql` as the session's last statement and opens it, positioned on the first row.
    fb::Consulta& abrir(const std::string& sql);

private:
    db::Sessao& sessao_;
};

}  // namespace melkora::checks
